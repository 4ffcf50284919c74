#include "System/QuavoraExport.h"

#include "Core/AtomicFile.h"
#include "Core/Settings.h"
#include "Core/StrictJson.h"
#include "Playback/CustomPreset.h"
#include "Playback/PlaybackManager.h"
#include "Playback/StemPlaylists.h"
#include "Plex/LocalArt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Levels from a file: the reader already turned what is not a finite float into 0.8.
Mix saneLevels(Mix mix) {
    for (StemSetting &s : mix)
        s.level = std::clamp(s.level, 0.f, 1.f);
    return mix;
}

// The softest and loudest sung-softly levels the settings offer.
constexpr qint64 minSoftDb = -30, maxSoftDb = -3;

// Strict Base64: Qt's decoder skips line breaks and spaces even when told to abort on errors.
std::optional<QByteArray> strictBase64(const QString &text) {
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || c.unicode() > 127; }))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

} // namespace

QuavoraExport QuavoraExport::capture(const StemPlaylists &lists, const PlaybackManager &player,
                                     const Settings &settings, const QDateTime &now) {
    QuavoraExport e = captureState(lists, player, settings, now);
    e.readCovers(lists.artDirectory());
    return e;
}

QuavoraExport QuavoraExport::captureState(const StemPlaylists &lists, const PlaybackManager &player,
                                          const Settings &settings, const QDateTime &now) {
    QuavoraExport e;
    e.playlists = lists.lists();
    e.prefs.stemQuality = SettingEnums::rawValue(settings.stemQuality());
    e.prefs.keepStemMix = settings.keepStemMix();
    e.prefs.karaokeVocals = settings.karaokeVocals();
    e.prefs.karaokeSoftDb = settings.karaokeSoftDb();
    e.prefs.playbackSpeed = settings.playbackSpeed();
    e.prefs.downloadsWifiOnly = settings.downloadsWifiOnly();
    e.prefs.presets = settings.presets();
    e.prefs.presetOrder = settings.presetOrder();
    e.prefs.hiddenPresets = settings.hiddenPresets();
    e.prefs.lockedPreset = settings.lockedPreset();
    e.songMixes = player.songMixes();
    e.playlistArt = QMap<QString, QString>();
    e.exported = now;
    e.format = formatName;
    e.version = currentVersion;
    return e;
}

void QuavoraExport::readCovers(const QString &artDir) {
    QMap<QString, QString> art;
    for (const StemPlaylist &p : playlists) {
        if (!p.artThumb)
            continue;
        // Only a plain name of a file really inside the covers directory is read.
        const auto url = LocalArt::url(*p.artThumb, artDir);
        if (!url)
            continue;
        QFile file(url->toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            continue;
        art.insert(p.artThumb->mid(LocalArt::prefix.size()), QString::fromLatin1(bytes.toBase64()));
    }
    playlistArt = std::move(art);
}

QuavoraExport::Restored QuavoraExport::restore(StemPlaylists &lists, PlaybackManager &player,
                                               Settings &settings) const {
    return putInto(withCovers(lists.artDirectory(), lists.lists()), lists, player, settings);
}

QuavoraExport::Ready QuavoraExport::withCovers(const QString &dir, const QList<StemPlaylist> &stored) const {
    Ready ready;
    ready.playlists = playlists;
    // The covers written, by the name the document gives them -> the name they have on disk.
    QHash<QString, QString> written;
    // Covers before the playlists that name them.
    if (playlistArt && !playlistArt->isEmpty()) {
        QDir().mkpath(dir); // a failure shows as failed writes below
        // Only a cover an incoming playlist names: any other entry could replace one of the listener's.
        QSet<QString> named;
        QSet<QString> replaced;
        for (const StemPlaylist &p : playlists) {
            replaced.insert(p.id);
            if (p.artThumb && LocalArt::isLocal(*p.artThumb))
                named.insert(p.artThumb->mid(LocalArt::prefix.size()));
        }
        // A cover of a playlist the import keeps is the listener's: an incoming one by that name gets another.
        QSet<QString> taken;
        for (const StemPlaylist &p : stored)
            if (!replaced.contains(p.id) && p.artThumb && LocalArt::isLocal(*p.artThumb))
                taken.insert(p.artThumb->mid(LocalArt::prefix.size()));
        // The names first, in the document's order; then the pictures, each on its own.
        struct Cover {
            QString key, name;
            bool written = false;
        };
        std::vector<Cover> covers;
        QSet<QString> chosen;
        for (auto it = playlistArt->cbegin(); it != playlistArt->cend(); ++it) {
            if (!LocalArt::isPlainName(it.key()) || !named.contains(it.key()))
                continue;
            QString name = it.key();
            if (taken.contains(name))
                do
                    name = StemPlaylists::freshCoverName(QFileInfo(it.key()).completeBaseName());
                while (chosen.contains(name) || playlistArt->contains(name) || taken.contains(name) ||
                       QFileInfo::exists(QDir(dir).filePath(name)));
            chosen.insert(name);
            covers.push_back({it.key(), name});
        }
        // Decoding and scaling a picture takes long, and each write waits for the disk: side by side.
        QtConcurrent::blockingMap(covers, [&](Cover &c) {
            const auto bytes = strictBase64(playlistArt->value(c.key));
            // Written as the store writes a picked photo: a picture, at most the cover's size, in JPEG.
            const std::optional<QByteArray> jpeg = bytes ? StemPlaylists::coverJpeg(*bytes) : std::nullopt;
            c.written = jpeg && AtomicFile::write(QDir(dir).filePath(c.name), *jpeg);
        });
        for (const Cover &c : covers)
            if (c.written)
                written.insert(c.key, c.name);
    }
    for (StemPlaylist &p : ready.playlists) {
        if (p.artThumb && LocalArt::isLocal(*p.artThumb)) {
            // A name the document carries no picture for may be a file of the listener's: never point there.
            const QString name = written.value(p.artThumb->mid(LocalArt::prefix.size()));
            p.artThumb = name.isEmpty() ? std::nullopt : std::optional<QString>(LocalArt::prefix + name);
        }
        for (StemPlaylistItem &item : p.items)
            item.mix = saneLevels(item.mix);
    }
    ready.songMixes = songMixes.value_or(QHash<QString, Mix>());
    for (Mix &mix : ready.songMixes)
        mix = saneLevels(mix);
    return ready;
}

QuavoraExport::Restored QuavoraExport::putInto(const Ready &ready, StemPlaylists &lists, PlaybackManager &player,
                                               Settings &settings) const {
    Restored counts;
    counts.playlists = lists.restore(ready.playlists);
    player.importSongMixes(ready.songMixes);
    counts.mixes = int(ready.songMixes.size());
    apply(settings);
    return counts;
}

void QuavoraExport::apply(Settings &settings) const {
    if (prefs.stemQuality)
        if (const auto quality = SettingEnums::fromRawValue<StemQuality>(*prefs.stemQuality))
            settings.setStemQuality(*quality);
    if (prefs.keepStemMix)
        settings.setKeepStemMix(*prefs.keepStemMix);
    // Only values the program's own controls could have stored.
    if (prefs.karaokeVocals && *prefs.karaokeVocals >= 0 && *prefs.karaokeVocals <= 2)
        settings.setKaraokeVocals(int(*prefs.karaokeVocals));
    if (prefs.karaokeSoftDb)
        settings.setKaraokeSoftDb(int(std::clamp<qint64>(*prefs.karaokeSoftDb, minSoftDb, maxSoftDb)));
    // A speed from a file is only taken when the player could play it.
    if (prefs.playbackSpeed && std::isfinite(*prefs.playbackSpeed))
        settings.setPlaybackSpeed(std::clamp(*prefs.playbackSpeed, minSpeed, maxSpeed));
    if (prefs.downloadsWifiOnly)
        settings.setDownloadsWifiOnly(*prefs.downloadsWifiOnly);

    if (prefs.presets) {
        // Merged by name; incoming text that is no list of presets leaves the stored ones as they are.
        QList<CustomPreset> incoming =
            strictjson::decodeList<CustomPreset>(prefs.presets->toUtf8()).value_or(QList<CustomPreset>());
        // Named as the preset sheet names them: one line, not blank.
        for (CustomPreset &p : incoming) {
            p.name = CustomPreset::oneLine(p.name);
            p.mix = saneLevels(p.mix);
        }
        incoming.removeIf([](const CustomPreset &p) { return p.name.isEmpty(); });
        if (!incoming.isEmpty())
            CustomPreset::merge(settings, incoming);
    }
    // An empty order would forget the listener's order; empty hiding and lock are meant.
    if (prefs.presetOrder && !prefs.presetOrder->isEmpty())
        settings.setPresetOrder(*prefs.presetOrder);
    if (prefs.hiddenPresets)
        settings.setHiddenPresets(*prefs.hiddenPresets);
    if (prefs.lockedPreset)
        settings.setLockedPreset(*prefs.lockedPreset);
}
