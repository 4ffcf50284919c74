/*
 * Turns the source's state into an MPRIS state, and the desktop's commands into calls on the
 * source. Each announced change runs publish(), which sends the text at once and starts loadArt()
 * when the thumb is new; that coroutine fetches and writes the cover, then runs publish() again,
 * which now finds artFile_ filled. artKey_ ties the two together: it holds the thumb last asked
 * for, and a load that comes back to another key drops its result. Whether a command goes to the
 * radio or the player is decided when it arrives, not when it is wired.
 */
#include "Playback/NowPlaying.h"
#include "Cache/ArtLoader.h"
#include "Core/AtomicFile.h"
#include "Core/Jpeg.h"
#include "Core/Paths.h"
#include "Core/Settings.h"
#include "Playback/PlayerSource.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>
#include <cmath>

namespace {
const QString kFullMix = QStringLiteral("b:Full Mix");
const QString kAcappella = QStringLiteral("b:A Cappella");

QString loopName(NowPlayingSource::Repeat r) {
    switch (r) {
    case NowPlayingSource::Repeat::One:
        return QStringLiteral("Track");
    case NowPlayingSource::Repeat::All:
        return QStringLiteral("Playlist");
    case NowPlayingSource::Repeat::Off:
        break;
    }
    return QStringLiteral("None");
}

// Art writer thread: the cover as a JPEG (the desktop reads a local file, never the server's address).
bool writeCover(const QImage &image, const QString &file) {
    const QByteArray bytes = Jpeg::encode(image, 90);
    return !bytes.isEmpty() && AtomicFile::write(file, bytes);
}

// Art writer thread: every cover but `keep` goes.
void dropOtherCovers(const QString &dir, const QString &keep) {
    QDir d(dir);
    for (const QString &name : d.entryList({QStringLiteral("*.jpg")}, QDir::Files))
        if (d.filePath(name) != keep)
            QFile::remove(d.filePath(name));
}
} // namespace

NowPlaying::NowPlaying(PlaybackManager *pm, PlexClient *plex, WebRadio *radio, Settings *settings)
    : NowPlaying(std::make_unique<PlayerSource>(pm, plex, radio, settings), settings, Options()) {}

NowPlaying::NowPlaying(std::unique_ptr<NowPlayingSource> source, Settings *settings, Options options)
    : src_(std::move(source)), settings_(settings), art_(options.art ? options.art : &ArtLoader::shared()),
      artDir_(options.artDir.isEmpty() ? QDir(Paths::caches()).filePath(QStringLiteral("art-mpris")) : options.artDir) {
    NowPlayingSource *src = src_.get();
    center_ = new MprisService([src] { return src->positionMs(); }, options.name, options.bus, options.clockMs, this);
    artWriter_.setMaxThreadCount(1);
    // The source holds on to this callback; the guard turns a call made after the bridge has gone
    // into nothing.
    QPointer<NowPlaying> self(this);
    src_->onChange([self] {
        if (self)
            self->publish();
    });
    wireCommands();
    publish();
}

// Blocks until the queued cover writes and removals are done, as they run on this object's own
// pool.
NowPlaying::~NowPlaying() { artWriter_.waitForDone(); }

// No preset means that the live mix matches none, hence "Custom mix". The full mix needs no label.
// The A Cappella preset gets the fixed text only while `acapella` is true, and otherwise shows its
// own name like the rest.
std::optional<QString> NowPlaying::label(bool stems, const std::optional<NowPlayingSource::Preset> &preset,
                                         bool acapella) {
    if (!stems)
        return std::nullopt;
    if (!preset)
        return QStringLiteral("Custom mix");
    if (preset->id == kFullMix)
        return std::nullopt;
    if (preset->id == kAcappella && acapella)
        return QStringLiteral("Acapella");
    return preset->name;
}

std::optional<QString> NowPlaying::mixLabel() const {
    if (!src_->stemsPlaying())
        return std::nullopt;
    return label(true, src_->currentPreset(), settings_->acapella());
}

void NowPlaying::publish() {
    ++publishes_;
    center_->setVolume(src_->master()); // the player's, whatever plays
    if (src_->stationSet())
        return;
    const std::optional<NowPlayingSource::Item> item = src_->current();
    if (!item) {
        // artKey_ and artFile_ stay as they are, so an item with the same thumb shows its cover
        // again without a load.
        center_->publish(MprisState{});
        return;
    }
    const Track &track = item->track;
    NowPlayingInfo info;
    info.trackId = NowPlayingInfo::trackPath(item->uid);
    info.title = track.title;
    info.artist = track.artist;
    if (const std::optional<QString> mix = mixLabel())
        info.artist += QStringLiteral(" \u00B7 ") + *mix;
    info.album = track.album;
    // The larger wins, so a length that one side does not know yet (0) cannot hide the other's: 0
    // and 215000 give 215000.
    info.durationMs = std::max(track.durationMs, src_->durationMs());
    info.trackNumber = track.index;
    // Just the cover that belongs to this thumb: a track with a new one is first published without
    // art rather than with the previous track's.
    if (track.thumb == artKey_)
        info.artUrl = artFile_;

    MprisState state;
    state.item = info;
    state.playing = src_->playWhenReady(); // buffering towards playing shows as playing
    state.rate = src_->speed();
    state.shuffle = src_->shuffle();
    const NowPlayingSource::Repeat repeat = src_->repeatMode();
    state.loop = loopName(repeat);
    // With repeat off and three items, index 1 can go on (2 < 3) and index 2 cannot (3 < 3 fails);
    // either repeat mode makes it possible at the end too.
    state.canGoNext = src_->index() + 1 < src_->queueCount() || repeat != NowPlayingSource::Repeat::Off;
    state.canGoPrevious = true;
    state.canSeek = true;
    center_->publish(state);

    // This cover is loaded or on its way. The return also ends the round trip: the publish() made
    // by loadArt() stops here instead of loading again. A load that failed is not repeated until
    // the thumb changes.
    if (track.thumb == artKey_)
        return;
    // Set before loadArt() starts, which compares its own thumb with this key when the image
    // arrives. The old file is cleared with it, so that key and file always belong together.
    artKey_ = track.thumb;
    artFile_.clear();
    if (const std::optional<QUrl> url = src_->artUrl(track.thumb, artPx))
        loadArt(*url, track.thumb);
}

// Takes its arguments by value because they must outlive each suspension. After both waits it
// checks again that the bridge exists and still wants this thumb, before touching any member.
QCoro::Task<> NowPlaying::loadArt(QUrl url, std::optional<QString> thumb) {
    QPointer<NowPlaying> self(this);
    ArtLoader *art = art_;
    const std::optional<QImage> image = co_await art->image(url);
    // The track may have moved on (or the bridge gone) while the image loaded: a stale cover is dropped.
    if (!image || !self || self->artKey_ != thumb)
        co_return;
    // A hash gives a thumb, which may hold slashes, a plain file name of fixed length, and the
    // same thumb the same file each time.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(thumb.value_or(QString()).toUtf8(), QCryptographicHash::Sha1).toHex());
    const QString file = QDir(self->artDir_).filePath(name + QStringLiteral(".jpg"));
    auto writing = QtConcurrent::run(&self->artWriter_, writeCover, *image, file);
    const bool written = co_await writing;
    if (!written || !self || self->artKey_ != thumb)
        co_return;
    // The address must be in place before publish() reads it. The clean-up shares the single
    // writer thread, so it runs after the writes queued before it.
    self->artFile_ = QUrl::fromLocalFile(file).toString();
    (void)QtConcurrent::run(&self->artWriter_, dropOtherCovers, self->artDir_, file);
    self->publish();
}

// A jump back past the start lands on it: at 3000 ms, an offset of -5000000 µs asks for -2000 and
// becomes 0. The upper end is left to the source.
void NowPlaying::seekTo(qint64 positionMs) { src_->seekTo(std::max<qint64>(0, positionMs)); }

void NowPlaying::wireCommands() {
    NowPlayingSource *src = src_.get();
    connect(center_, &MprisService::play, this, [src] { src->stationSet() ? src->radioPlay() : src->play(); });
    connect(center_, &MprisService::pause, this, [src] { src->stationSet() ? src->radioPause() : src->pause(); });
    // Stop keeps the player's queue and position.
    connect(center_, &MprisService::stop, this, [src] { src->stationSet() ? src->radioStop() : src->pause(); });
    // Goes by the wish to play, not by sound: pressed while the player is still buffering towards
    // playing, it pauses.
    connect(center_, &MprisService::playPause, this, [src] {
        if (src->stationSet())
            src->radioToggle();
        else if (src->playWhenReady())
            src->pause();
        else
            src->play();
    });
    connect(center_, &MprisService::next, this, [src] {
        if (!src->stationSet())
            src->next();
    });
    // With the lockScreenMix setting on and stems playing, the previous button steps through the
    // mix presets instead of the queue.
    connect(center_, &MprisService::previous, this, [this, src] {
        if (src->stationSet())
            return;
        if (settings_->lockScreenMix() && src->stemsPlaying())
            cycleMix();
        else
            src->previous();
    });
    connect(center_, &MprisService::setPosition, this, [this, src](const QString &trackId, qint64 positionUs) {
        const auto item = src->current();
        if (!item || trackId != NowPlayingInfo::trackPath(item->uid))
            return; // meant for an item that is no longer current
        seekTo(positionUs / 1000);
    });
    connect(center_, &MprisService::seek, this, [this, src](qint64 offsetUs) {
        if (src->current())
            seekTo(src->positionMs() + offsetUs / 1000);
    });
    // The source can only toggle, so a request for the state it already has must be dropped or it
    // would flip it.
    connect(center_, &MprisService::shuffleRequested, this, [src](bool on) {
        if (src->shuffle() != on)
            src->toggleShuffle();
    });
    // Any name but "Track" and "Playlist" turns repeat off.
    connect(center_, &MprisService::loopRequested, this, [src](const QString &loop) {
        using R = NowPlayingSource::Repeat;
        src->setRepeat(loop == u"Track" ? R::One : loop == u"Playlist" ? R::All : R::Off);
    });
    // std::clamp would let NaN through, so non-finite levels are ignored first; 1.4 becomes 1.0.
    connect(center_, &MprisService::volumeRequested, this, [src](double level) {
        if (std::isfinite(level))
            src->setMaster(std::clamp(level, 0.0, 1.0));
    });
    connect(center_, &MprisService::raise, this, &NowPlaying::raiseRequested);
}

void NowPlaying::cycleMix() { src_->applyNextPreset(); }

// Silent vocals come back by unmuting when the mute alone is the cause, which leaves the rest of
// the mix alone; if a solo is involved or there is no muted entry, the full mix replaces
// everything. Audible vocals are muted when nothing is soloed, and otherwise the karaoke mix takes
// over.
void NowPlaying::toggleVocals() {
    const NowPlayingSource::Vocals v = src_->vocals();
    if (v.silent) {
        if (v.mutedEntry && !v.anySolo)
            src_->toggleVocalsMute(); // unmutes them
        else
            src_->applyFullMix();
    } else if (!v.anySolo) {
        src_->toggleVocalsMute(); // mutes them
    } else {
        src_->applyKaraokeMix();
    }
}
