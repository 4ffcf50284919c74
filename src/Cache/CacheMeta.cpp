/*
 * Turns one metadata record into compact JSON and back. Reading ends in decode, which yields a
 * whole record or nothing, never a partly filled one; writing hands the output of encode to
 * AtomicFile. The bitmap text is only checked to be a string here, its Base64 is not.
 */
#include "Cache/CacheMeta.h"
#include "Core/AtomicFile.h"
#include "Core/RegularFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

namespace {
std::optional<qint64> integer(const QJsonValue &v) {
    if (!v.isDouble())
        return std::nullopt;
    constexpr qint64 bad = std::numeric_limits<qint64>::min(); // a fraction or out of range
    const qint64 i = v.toInteger(bad);
    // The marker is itself a valid qint64, so a stored value of exactly that minimum is refused
    // too.
    if (i == bad)
        return std::nullopt;
    return i;
}
} // namespace

std::optional<CacheMeta> CacheMeta::decode(const QByteArray &json) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const auto length = integer(o.value(QLatin1String("length")));
    const auto access = integer(o.value(QLatin1String("access")));
    const QJsonValue bits = o.value(QLatin1String("bits"));
    const QJsonValue pinned = o.value(QLatin1String("pinned"));
    // A missing key gives an undefined value, which fails the same type tests as a wrong type. The
    // optionals are tested before they are dereferenced, so the order matters. Length 0 passes,
    // and access has no range limit.
    if (!length || !access || !bits.isString() || !pinned.isBool() || *length < -1 || *length > maxLength)
        return std::nullopt;
    CacheMeta m;
    m.length = *length;
    m.access = *access;
    m.bits = bits.toString();
    m.pinned = pinned.toBool();
    return m;
}

std::optional<CacheMeta> CacheMeta::read(const QString &path) {
    // A record is a few hundred bytes; whatever else stands under its name is no record.
    const RegularFile::Result file = RegularFile::read(path, 1 << 20);
    // A caller cannot tell an unreadable file from a malformed record: both come back as nullopt.
    if (file.status != RegularFile::Status::read)
        return std::nullopt;
    return decode(file.data);
}

QByteArray CacheMeta::encode() const {
    QJsonObject o;
    o.insert(QLatin1String("length"), length);
    o.insert(QLatin1String("bits"), bits);
    o.insert(QLatin1String("pinned"), pinned);
    o.insert(QLatin1String("access"), access);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool CacheMeta::write(const QString &path) const { return AtomicFile::write(path, encode()); }
