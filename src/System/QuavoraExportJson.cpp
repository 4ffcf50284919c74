/*
 * Turns the backup document into JSON text and back, without touching a store or a file. encoded()
 * builds the whole object tree, looks it over for numbers JSON cannot hold and only then prints
 * it. decode() parses the bytes, checks one member after another into a local value and returns
 * that value only when every check has passed, so a caller never sees half a document. Errors of
 * shape leave as PlainError; format and version are judged last and leave as BackupError.
 */
#include "System/QuavoraExport.h"

#include "Core/LenientObject.h"
#include "Core/PlainError.h"
#include "Core/StrictJson.h"
#include "System/BackupError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

// The document's text alone, apart from the stores it is captured from and restored into: what reads
// outside files can be checked on its own.
namespace {

// Throws, so code after a failed check can use the value it tested without an else branch. `why`
// comes without a closing full stop, which is added here.
[[noreturn]] void unreadable(const QString &why) {
    throw PlainError(QStringLiteral("That file couldn't be read: ") + why + u'.');
}

QString member(const QString &key) { return u'"' + key + u'"'; }

// JSON has no NaN or infinity: a writer would silently put null in their place.
bool allFinite(const QJsonValue &v) {
    // Whole numbers count as doubles here too and pass. Arrays and objects are walked recursively,
    // and empty ones pass.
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
    // Text, booleans and null hold no number.
    return true;
}

QJsonObject prefsJson(const QuavoraExport::Prefs &p) {
    QJsonObject o;
    // A preference that is not set leaves its key out rather than writing null. The lambda is
    // generic because the members are optionals of different types.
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

// The keys must be spelled as in prefsJson(), or a setting written there would not be found here.
// No range is checked at this point: apply() does that on import, where a karaokeVocals of 7 is
// ignored, a karaokeSoftDb of -50 becomes -30 and a speed of 3 becomes 2.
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

QByteArray QuavoraExport::encoded() const {
    QJsonObject o;
    o.insert(QLatin1String("format"), format);
    o.insert(QLatin1String("version"), version);
    // UTC makes the text end in Z, the zone decode() insists on. This format has no milliseconds,
    // so a time of 12:00:00.250 reads back as 12:00:00.
    o.insert(QLatin1String("exported"), exported.toUTC().toString(Qt::ISODate));
    QJsonArray lists;
    for (const StemPlaylist &p : playlists)
        lists.push_back(p.toJson(StemPlaylist::Dates::IsoText));
    o.insert(QLatin1String("playlists"), lists);
    o.insert(QLatin1String("prefs"), prefsJson(prefs));
    // Unset and empty stay distinct: an unset map writes no key, an empty one writes {}, and
    // decode() gives back the same difference.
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
    // Checked on the finished tree, so one test covers playlists, preferences and mixes alike. It
    // has to come before the text is made, where a bad number would already have turned into null.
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
    // A list at the top level is valid JSON too, but no document.
    if (!doc.isObject())
        unreadable(QStringLiteral("it holds no JSON object"));
    const QJsonObject o = doc.object();

    QuavoraExport e;
    // Only the type is tested here; whether it is the right format is decided at the end.
    if (!strictjson::text(o, QLatin1String("format"), e.format))
        unreadable(member(QStringLiteral("format")) + QStringLiteral(" is missing or not text"));
    const QJsonValue version = o.value(QLatin1String("version"));
    // A fraction shows when the truncated number is compared with the original: 2.5 becomes 2,
    // which differs, and is refused, while 2.0 passes as 2. A value that is no number becomes NaN
    // here and is refused by isDouble().
    const auto whole = lenient::truncateToInt64(version.toDouble(NAN));
    if (!version.isDouble() || !whole || double(*whole) != version.toDouble())
        unreadable(member(QStringLiteral("version")) + QStringLiteral(" is missing or not a whole number"));
    e.version = *whole;
    QString exported;
    if (!strictjson::text(o, QLatin1String("exported"), exported))
        unreadable(member(QStringLiteral("exported")) + QStringLiteral(" is missing or not text"));
    e.exported = QDateTime::fromString(exported, Qt::ISODate);
    // Text without a zone parses as local time and would mean another moment on each machine, so
    // it is refused. With an offset it is accepted and brought to UTC below: 12:00:00+02:00
    // becomes 10:00:00Z.
    if (!e.exported.isValid() || e.exported.timeSpec() == Qt::LocalTime)
        unreadable(member(QStringLiteral("exported")) + QStringLiteral(" is not a date and time"));
    e.exported = e.exported.toUTC();

    const QJsonValue lists = o.value(QLatin1String("playlists"));
    if (!lists.isArray())
        unreadable(member(QStringLiteral("playlists")) + QStringLiteral(" is missing or not a list"));
    const QJsonArray array = lists.toArray();
    e.playlists.reserve(array.size());
    for (const QJsonValue &v : array) {
        // One damaged playlist refuses the whole document, so an import never brings in only some
        // of the lists.
        auto p = StemPlaylist::fromJson(v, StemPlaylist::Dates::IsoText);
        // Only the playlists read so far are in the list, so its size plus one is the position
        // counted from one: with two read, the message names playlist 3.
        if (!p)
            unreadable(QStringLiteral("playlist %1 is damaged").arg(e.playlists.size() + 1));
        e.playlists.push_back(std::move(*p));
    }

    // The object itself is required, even though each preference inside it is optional.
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
        // Set even when the object was empty. When the member is absent or null it stays unset,
        // which withCovers() treats as no mixes.
        e.songMixes = std::move(out);
    } else if (!mixes.isUndefined() && !mixes.isNull()) {
        unreadable(member(QStringLiteral("songMixes")) + QStringLiteral(" is not an object"));
    }
    const QJsonValue art = o.value(QLatin1String("playlistArt"));
    if (art.isObject()) {
        QMap<QString, QString> out;
        const QJsonObject a = art.toObject();
        for (auto it = a.begin(); it != a.end(); ++it) {
            // Only text is asked for. Whether it is Base64 and a picture is found out in
            // withCovers(), which drops a bad cover without failing the import.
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
    // Version 2 passes and 3 throws.
    if (e.version >= newerFrom)
        throw BackupError(BackupError::Kind::newerVersion);
    return e;
}
