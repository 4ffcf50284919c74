/*
 * Turns the player's state into snapshots on disk for the widgets. A player change reads an Input,
 * requests new artwork if the song's picture changed, and publishes; publish() drops repeats and
 * delays the rest, while forced ones go straight to write(). Writing and picture encoding run on
 * the disk queue, and a finished picture returns to the GUI thread to publish again. The outbox is
 * shared with that queue under its mutex; the other state belongs to the GUI thread.
 */
#include "App/WidgetBridge.h"
#include "App/AppGraph.h"
#include "Cache/ArtLoader.h"
#include "Core/Jpeg.h"
#include "Core/Settings.h"
#include "Playback/MixPresets.h"
#include "Playback/PlaybackManager.h"
#include "Playback/Stems.h"
#include "Plex/PlexClient.h"
#include "Shared/WidgetStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <utility>

namespace {
// The name the widgets show for a preset: the built-in "A Cappella" reads "Acapella" when the listener
// chose that spelling.
QString shown(const std::optional<MixPreset> &preset, bool acapella) {
    if (!preset)
        return QStringLiteral("Custom Mix");
    if (!preset->custom && preset->name == QLatin1String("A Cappella") && acapella)
        return QStringLiteral("Acapella");
    return preset->name;
}

// The stem named "mix" gets a title of its own; others only get a capital first letter, so
// "vocals" reads "Vocals".
QString label(const QString &name) {
    if (name == QLatin1String("mix"))
        return QStringLiteral("Original Mix");
    return name.isEmpty() ? name : name.left(1).toUpper() + name.mid(1);
}
} // namespace

WidgetBridge &WidgetBridge::shared() {
    static WidgetBridge *b = new WidgetBridge; // process-wide, made on first use
    return *b;
}

WidgetBridge::WidgetBridge() : WidgetBridge(Options{}) {}

// Empty options fall back to the shared widget folder, a new timer and the app's artwork loader. A
// timer passed in becomes this object's child, so the bridge owns it from here on.
WidgetBridge::WidgetBridge(Options options, QObject *parent)
    : QObject(parent), dir_(options.dir.isEmpty() ? WidgetStore::group() : options.dir),
      timer_(options.timer ? options.timer : new QTimer), fetch_(std::move(options.fetch)),
      pixelRatio_(options.pixelRatio) {
    timer_->setParent(this);
    timer_->setSingleShot(true);
    timer_->setInterval(delayMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Taking the snapshot out empties pending_, so one scheduled snapshot is written once.
        if (std::optional<WidgetSnapshot> snap = std::exchange(pending_, std::nullopt))
            write(*snap);
    });
    if (!fetch_)
        fetch_ = [](QUrl url) { return ArtLoader::shared().image(std::move(url)); };
}

// Lets queued disk work finish before the members go.
WidgetBridge::~WidgetBridge() { disk_.waitIdle(); }

void WidgetBridge::start(AppGraph *graph) {
    ++starts;
    // The closures and the listener may outlive the services or the bridge, so they hold guarded
    // pointers; with the player gone the reader yields an empty Input, which publishes as nothing
    // playing.
    QPointer<PlaybackManager> pm(graph->playback.get());
    QPointer<PlexClient> plex(graph->plex.get());
    attach([pm] { return pm ? read(*pm) : Input{}; }, graph->settings.get(),
           [plex](const std::optional<QString> &thumb, int px) -> std::optional<QUrl> {
               return plex ? plex->artUrl(thumb, px) : std::nullopt;
           });
    QPointer<WidgetBridge> self(this);
    graph->playback->addListener([self] {
        if (self)
            self->changed();
    });
    changed();
}

void WidgetBridge::attach(ReadInput read, Settings *settings, ArtUrl artUrl) {
    read_ = std::move(read);
    settings_ = settings;
    artUrl_ = std::move(artUrl);
}

// Does nothing until attach() has supplied a reader and settings. Without a current song the
// artwork key is cleared too.
void WidgetBridge::changed() {
    if (!read_ || !settings_)
        return;
    const Input input = read_();
    loadArt(input.current ? input.thumb : std::nullopt);
    publish(input, *settings_, false);
}

void WidgetBridge::publish(PlaybackManager *pm, Settings *settings, bool force) {
    if (!pm || !settings)
        return;
    publish(read(*pm), *settings, force);
}

void WidgetBridge::publish(const Input &input, const Settings &settings, bool force) {
    ++publishes;
    forcedPublishes += force ? 1 : 0;
    WidgetSnapshot snap = make(input, settings);
    // last_ is the newest snapshot accepted, perhaps not yet written. A repeat returns here
    // without restarting the timer, so it does not put off a write already due.
    if (!force && last_ == snap)
        return;
    last_ = snap;
    timer_->stop();
    // A waiting snapshot is older than this one and must not be written after it.
    pending_.reset();
    if (force) {
        write(snap);
        return;
    }
    pending_ = std::move(snap);
    timer_->start(); // a burst of changes keeps pushing the write back
}

// Keeps title, artist and artwork, so the widget still shows the last song, but without playback
// or mix details.
WidgetSnapshot WidgetBridge::stopped(WidgetSnapshot snap) {
    snap.playing = false;
    snap.mix.clear();
    snap.next.clear();
    snap.stems.clear();
    return snap;
}

// Starts from a fresh reading when attached, otherwise from the last snapshot or an empty one. It
// blocks until the disk work is done, so the stopped state is stored when it returns, unless the
// save itself fails.
void WidgetBridge::publishStopped() {
    WidgetSnapshot snap = last_.value_or(WidgetSnapshot{});
    if (read_ && settings_)
        snap = make(read_(), *settings_);
    snap = stopped(std::move(snap));
    timer_->stop();
    pending_.reset();
    last_ = snap;
    ++publishes;
    ++forcedPublishes;
    write(snap);
    waitForDisk();
}

void WidgetBridge::write(const WidgetSnapshot &snap) {
    ++writes;
    // Coalesced, forced ones too: a flood of remote mix actions leaves one snapshot waiting for the disk,
    // the newest, not thousands of synced writes that quit would wait for.
    bool post = false;
    {
        std::lock_guard g(outbox_->mutex);
        // A snapshot still in the outbox means a job is already queued to take it, so replacing it
        // is enough. Three writes before the worker runs post one job, which saves the third.
        post = !outbox_->next;
        outbox_->next = snap;
    }
    if (!post)
        return;
    disk_.post([outbox = outbox_, dir = dir_] {
        std::optional<WidgetSnapshot> next;
        {
            std::lock_guard g(outbox->mutex);
            // Taken under the lock but saved outside it, so write() never waits for the disk; a
            // snapshot arriving during the save finds the outbox empty and posts a new job.
            next.swap(outbox->next);
        }
        if (!next)
            return;
        WidgetStore::save(*next, dir); // a failed write is dropped
        ++outbox->written;
    });
}

WidgetBridge::Input WidgetBridge::read(const PlaybackManager &pm) {
    Input in;
    const std::optional<QueueItem> &item = pm.current();
    if (!item)
        return in;
    in.current = true;
    in.title = item->track.title;
    in.artist = item->track.artist;
    in.thumb = item->track.thumb;
    in.playing = pm.playWhenReady();
    in.stems = pm.source() == SourceKind::Stems;
    if (in.stems) {
        in.names = pm.stemNames();
        in.mix = pm.mix();
    }
    return in;
}

// Scales the level so that 0.8 is 100 percent and squares it: 0.4 gives 0.5 squared, 25; 1.0 gives
// 1.25 squared, 156, which is also the ceiling for higher levels. Zero and below give 0.
int WidgetBridge::percent(float level) {
    if (!std::isfinite(level))
        level = StemSetting::defaultLevel;
    const double x = level <= 0 ? 0.0 : level > 1 ? 1.0 / 0.8 : double(level) / 0.8;
    return int(std::lround(x * x * 100));
}

WidgetSnapshot WidgetBridge::make(const Input &input, const Settings &settings) const {
    WidgetSnapshot snap;
    if (!input.current)
        return snap;
    snap.title = input.title;
    snap.artist = input.artist;
    snap.playing = input.playing;
    // The picture is named only when the saved file belongs to this song; until its own arrives,
    // the snapshot has none.
    if (input.thumb && savedArt_ == input.thumb)
        snap.art = savedArt_;
    if (!input.stems)
        return snap;
    const bool acapella = settings.acapella();
    snap.mix = shown(MixPresets::current(settings, input.names, input.mix), acapella);
    snap.next = shown(MixPresets::next(settings, input.names, input.mix), acapella);
    for (const QString &name : Stems::sort(input.names)) {
        // A stem without an entry in the mix takes the default setting.
        const StemSetting setting = input.mix.value(name, StemSetting{});
        // NaN would not survive JSON (it becomes null and voids the snapshot): a broken level is neutral.
        const float level = std::isfinite(setting.level) ? setting.level : StemSetting::defaultLevel;
        WidgetStem stem;
        stem.name = name;
        stem.label = label(name);
        stem.color = Stems::color(name);
        stem.level = double(level);
        stem.percent = percent(level);
        stem.muted = setting.muted;
        stem.solo = setting.solo;
        snap.stems.append(stem);
    }
    return snap;
}

void WidgetBridge::loadArt(const std::optional<QString> &thumb) {
    if (thumb == artKey_)
        return;
    // Remembered before the fetch starts, so further changes within the same song do not request
    // it again, and fetchArt() can tell whether its answer is still wanted.
    artKey_ = thumb;
    if (!thumb || !artUrl_)
        return; // "art.jpg" stays; the snapshot stops naming it
    const std::optional<QUrl> url = artUrl_(thumb, artPoints);
    if (!url || !WidgetStore::artPath(dir_))
        return;
    fetchArt(*url, *thumb);
}

// The arguments are taken by value to survive the wait. The bridge may be destroyed meanwhile, so
// after the await it is reached only through self.
QCoro::Task<> WidgetBridge::fetchArt(QUrl url, QString thumb) {
    QPointer<WidgetBridge> self(this);
    ++artFetches;
    auto fetching = fetch_(std::move(url));
    const std::optional<QImage> image = co_await std::move(fetching);
    // A picture for a song that is no longer current is dropped.
    if (!self || !image || image->isNull() || self->artKey_ != thumb)
        co_return;
    qreal ratio = self->pixelRatio_;
    // Without a set ratio the primary screen's is used, or 1 when there is no screen; a ratio of 2
    // doubles the picture's side in pixels.
    if (ratio <= 0)
        ratio = qGuiApp && QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1;
    const int px = int(std::lround(artPoints * ratio));
    QImage picture = *image;
    const QString dir = self->dir_;
    // Scaling, encoding and writing stay off the GUI thread; the answer comes back to it.
    self->disk_.post([self, picture, px, dir, thumb] {
        const QByteArray jpeg =
            Jpeg::encode(picture.scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), artQuality);
        const bool written = WidgetStore::saveArt(jpeg, dir);
        // The worker only carries self along; it is tested and used back on the GUI thread, where
        // the bridge lives.
        QMetaObject::invokeMethod(
            qApp,
            [self, written, thumb] {
                if (!self)
                    return;
                if (written) {
                    // From now on make() can name this picture, so a forced publish writes it
                    // without the delay. If the song changed meanwhile, the comparison in make()
                    // leaves it out.
                    self->savedArt_ = thumb;
                    if (self->read_ && self->settings_)
                        self->publish(self->read_(), *self->settings_, true);
                }
                emit self->artDone(written);
            },
            Qt::QueuedConnection);
    });
}
