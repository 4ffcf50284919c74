/*
 * Creates the record of one track's download and converts it to and from JSON; only the track is
 * required on reading, and the other members fall back to defaults.
 */
#include "Downloads/DownloadRecord.h"

#include "Core/LenientObject.h"
#include "Core/StrictJson.h"

#include <QDateTime>
#include <QJsonArray>

// Integer division drops the milliseconds: 12345 becomes 12000.
qint64 DownloadRecord::now() { return QDateTime::currentMSecsSinceEpoch() / 1000 * 1000; }

// The new record has no keys and is not done; the worker that runs the download fills these in.
DownloadRecord DownloadRecord::make(const Track &track) {
    DownloadRecord r;
    r.track = track;
    r.added = now();
    return r;
}

QJsonObject DownloadRecord::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("track"), track.toJson());
    o.insert(QStringLiteral("keys"), QJsonArray::fromStringList(keys));
    o.insert(QStringLiteral("stems"), stems);
    o.insert(QStringLiteral("done"), done);
    if (error)
        o.insert(QStringLiteral("error"), *error);
    o.insert(QStringLiteral("added"), added);
    return o;
}

std::optional<DownloadRecord> DownloadRecord::fromJson(const QJsonValue &v) {
    const auto o = LenientObject::open(v);
    if (!o || !o->value(u"track").isObject())
        return std::nullopt;
    const auto track = Track::fromJson(o->value(u"track"));
    if (!track)
        return std::nullopt;
    DownloadRecord r;
    r.track = *track;
    r.keys = strictjson::texts(o->value(u"keys")).value_or(QStringList()); // one bad key: none is trusted
    r.stems = o->boolean(u"stems").value_or(false);
    r.done = o->boolean(u"done").value_or(false);
    r.error = o->str(u"error");
    // A record without a stamp gets 0 and so sorts before all dated ones.
    r.added = o->int64(u"added").value_or(0);
    return r;
}
