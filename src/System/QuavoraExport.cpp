#include "System/QuavoraExport.h"

#include "Core/AtomicFile.h"
#include "Core/LenientObject.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "Core/StrictJson.h"
#include "Playback/CustomPreset.h"
#include "Playback/PlaybackManager.h"
#include "Playback/StemPlaylists.h"
#include "Plex/LocalArt.h"
#include "System/BackupError.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

[[noreturn]] void unreadable(const QString &why) {
    throw PlainError(QStringLiteral("That file couldn't be read: ") + why + u'.');
}

QString member(const QString &key) { return u'"' + key + u'"'; }

// JSON has no NaN or infinity: a writer would silently put null in their place.
bool allFinite(const QJsonValue &v) {
    if (v.isDouble())
        return std::isfinite(v.toDouble());
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        return std::all_of(a.begin(), a.end(), [](const QJsonValue &e) { return allFinite(e); });
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        return std::all_of(o.begin(), o.end(), [](const QJsonValue &e) { return allFinite(e); });
    }
    return true;
}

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

QJsonObject prefsJson(const QuavoraExport::Prefs &p) {
    QJsonObject o;
    const auto put = [&o](const char *key, const auto &value) {
        if (value)
            o.insert(QLatin1String(key), *value);
    };
    put("stemQuality", p.stemQuality);
    put("keepStemMix", p.keepStemMix);
    put("karaokeVocals", p.karaokeVocals);
    put("karaokeSoftDb", p.karaokeSoftDb);
    put("playbackSpeed", p.playbackSpeed);
    put("downloadsWifiOnly", p.downloadsWifiOnly);
    put("presets", p.presets);
    put("presetOrder", p.presetOrder);
    put("hiddenPresets", p.hiddenPresets);
    put("lockedPreset", p.lockedPreset);
    return o;
}

QuavoraExport::Prefs prefsFrom(const LenientObject &o) {
    QuavoraExport::Prefs p;
    p.stemQuality = o.str(u"stemQuality");
    p.keepStemMix = o.boolean(u"keepStemMix");
    p.karaokeVocals = o.int64(u"karaokeVocals");
    p.karaokeSoftDb = o.int64(u"karaokeSoftDb");
    p.playbackSpeed = o.real(u"playbackSpeed");
    p.downloadsWifiOnly = o.boolean(u"downloadsWifiOnly");
    p.presets = o.str(u"presets");
    p.presetOrder = o.str(u"presetOrder");
    p.hiddenPresets = o.str(u"hiddenPresets");
    p.lockedPreset = o.str(u"lockedPreset");
    return p;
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

QByteArray QuavoraExport::encoded() const {
    QJsonObject o;
    o.insert(QLatin1String("format"), format);
    o.insert(QLatin1String("version"), version);
    o.insert(QLatin1String("exported"), exported.toUTC().toString(Qt::ISODate));
    QJsonArray lists;
    for (const StemPlaylist &p : playlists)
        lists.push_back(p.toJson(StemPlaylist::Dates::IsoText));
    o.insert(QLatin1String("playlists"), lists);
    o.insert(QLatin1String("prefs"), prefsJson(prefs));
    if (songMixes) {
        QJsonObject mixes;
        for (auto it = songMixes->cbegin(); it != songMixes->cend(); ++it)
            mixes.insert(it.key(), mixjson::toJson(it.value()));
        o.insert(QLatin1String("songMixes"), mixes);
    }
    if (playlistArt) {
        QJsonObject art;
        for (auto it = playlistArt->cbegin(); it != playlistArt->cend(); ++it)
            art.insert(it.key(), it.value());
        o.insert(QLatin1String("playlistArt"), art);
    }
    if (!allFinite(o))
        throw PlainError(QStringLiteral("Couldn't write the export: it holds a number that isn't finite."));
    // Objects keep their members sorted by name, so the text comes out sorted.
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QuavoraExport QuavoraExport::decode(const QByteArray &bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        unreadable(error.errorString());
    if (!doc.isObject())
        unreadable(QStringLiteral("it holds no JSON object"));
    const QJsonObject o = doc.object();

    QuavoraExport e;
    if (!strictjson::text(o, QLatin1String("format"), e.format))
        unreadable(member(QStringLiteral("format")) + QStringLiteral(" is missing or not text"));
    const QJsonValue version = o.value(QLatin1String("version"));
    const auto whole = lenient::truncateToInt64(version.toDouble(NAN));
    if (!version.isDouble() || !whole || double(*whole) != version.toDouble())
        unreadable(member(QStringLiteral("version")) + QStringLiteral(" is missing or not a whole number"));
    e.version = *whole;
    QString exported;
    if (!strictjson::text(o, QLatin1String("exported"), exported))
        unreadable(member(QStringLiteral("exported")) + QStringLiteral(" is missing or not text"));
    e.exported = QDateTime::fromString(exported, Qt::ISODate);
    if (!e.exported.isValid() || e.exported.timeSpec() == Qt::LocalTime)
        unreadable(member(QStringLiteral("exported")) + QStringLiteral(" is not a date and time"));
    e.exported = e.exported.toUTC();

    const QJsonValue lists = o.value(QLatin1String("playlists"));
    if (!lists.isArray())
        unreadable(member(QStringLiteral("playlists")) + QStringLiteral(" is missing or not a list"));
    const QJsonArray array = lists.toArray();
    e.playlists.reserve(array.size());
    for (const QJsonValue &v : array) {
        auto p = StemPlaylist::fromJson(v, StemPlaylist::Dates::IsoText);
        if (!p)
            unreadable(QStringLiteral("playlist %1 is damaged").arg(e.playlists.size() + 1));
        e.playlists.push_back(std::move(*p));
    }

    const auto prefs = LenientObject::open(o.value(QLatin1String("prefs")));
    if (!prefs)
        unreadable(member(QStringLiteral("prefs")) + QStringLiteral(" is missing or not an object"));
    e.prefs = prefsFrom(*prefs);

    // The two optional members: null counts as absent, anything else must have its shape.
    const QJsonValue mixes = o.value(QLatin1String("songMixes"));
    if (mixes.isObject()) {
        QHash<QString, Mix> out;
        const QJsonObject m = mixes.toObject();
        for (auto it = m.begin(); it != m.end(); ++it) {
            auto mix = mixjson::fromJson(it.value());
            if (!mix)
                unreadable(QStringLiteral("the saved mix of ") + member(it.key()) + QStringLiteral(" is damaged"));
            out.insert(it.key(), std::move(*mix));
        }
        e.songMixes = std::move(out);
    } else if (!mixes.isUndefined() && !mixes.isNull()) {
        unreadable(member(QStringLiteral("songMixes")) + QStringLiteral(" is not an object"));
    }
    const QJsonValue art = o.value(QLatin1String("playlistArt"));
    if (art.isObject()) {
        QMap<QString, QString> out;
        const QJsonObject a = art.toObject();
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!it.value().isString())
                unreadable(member(QStringLiteral("playlistArt")) + QStringLiteral(" holds something other than text"));
            out.insert(it.key(), it.value().toString());
        }
        e.playlistArt = std::move(out);
    } else if (!art.isUndefined() && !art.isNull()) {
        unreadable(member(QStringLiteral("playlistArt")) + QStringLiteral(" is not an object"));
    }

    // A foreign document is reported as such whatever its version.
    if (e.format != formatName)
        throw BackupError(BackupError::Kind::notAnExport);
    if (e.version >= newerFrom)
        throw BackupError(BackupError::Kind::newerVersion);
    return e;
}

QuavoraExport::Restored QuavoraExport::restore(StemPlaylists &lists, PlaybackManager &player,
                                               Settings &settings) const {
    // Covers before the playlists that name them.
    if (playlistArt && !playlistArt->isEmpty()) {
        const QString dir = lists.artDirectory();
        QDir().mkpath(dir); // a failure shows as failed writes below
        // Only a cover an incoming playlist names: any other entry could replace one of the listener's.
        QSet<QString> named;
        for (const StemPlaylist &p : playlists)
            if (p.artThumb && LocalArt::isLocal(*p.artThumb))
                named.insert(p.artThumb->mid(LocalArt::prefix.size()));
        for (auto it = playlistArt->cbegin(); it != playlistArt->cend(); ++it) {
            if (!LocalArt::isPlainName(it.key()) || !named.contains(it.key()))
                continue;
            const auto bytes = strictBase64(it.value());
            if (!bytes)
                continue;
            // Written as the store writes a picked photo: a picture, at most the cover's size, in JPEG.
            const std::optional<QByteArray> jpeg = StemPlaylists::coverJpeg(*bytes);
            if (!jpeg)
                continue;
            AtomicFile::write(QDir(dir).filePath(it.key()), *jpeg); // a failed write passes to the next cover
        }
    }

    QList<StemPlaylist> incoming = playlists;
    for (StemPlaylist &p : incoming)
        for (StemPlaylistItem &item : p.items)
            item.mix = saneLevels(item.mix);
    Restored counts;
    counts.playlists = lists.restore(incoming);

    QHash<QString, Mix> mixes = songMixes.value_or(QHash<QString, Mix>());
    for (Mix &mix : mixes)
        mix = saneLevels(mix);
    player.importSongMixes(mixes);
    counts.mixes = int(mixes.size());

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
