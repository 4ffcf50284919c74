#pragma once
// Strict reading for the few stored lists where one bad record fails the whole list. Any thread.
// Everything else reads through the lenient readers (LenientObject).
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <optional>

namespace strictjson {

// The text under `key`; false when it is missing or not a JSON string.
inline bool text(const QJsonObject &o, QLatin1String key, QString &out) {
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// An array made only of texts.
inline std::optional<QStringList> texts(const QJsonValue &v) {
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue &e : array) {
        if (!e.isString())
            return std::nullopt;
        out.push_back(e.toString());
    }
    return out;
}

template <typename T>
QByteArray encodeList(const QList<T> &records) {
    QJsonArray array;
    for (const T &r : records)
        array.push_back(r.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// An array whose every element reads with T::fromJson; absent when it is no array or any element fails.
template <typename T>
std::optional<QList<T>> list(const QJsonValue &v) {
    if (!v.isArray())
        return std::nullopt;
    QList<T> out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue &e : array) {
        auto r = T::fromJson(e);
        if (!r)
            return std::nullopt;
        out.push_back(std::move(*r));
    }
    return out;
}

// A JSON text holding such an array.
template <typename T>
std::optional<QList<T>> decodeList(const QByteArray &json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return list<T>(doc.array());
}

} // namespace strictjson
