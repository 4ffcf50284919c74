#pragma once
// The lenient list readers for a whole answer's own array, which they take apart as they read: each element
// is let go as soon as it is read, so a large answer's JSON and the records made of it are never both held
// in full. Apart from Lenient.h, which most of the program includes: only the decoders of whole answers
// need it. Any thread.
#include "Core/JsonSlices.h"
#include "Core/Lenient.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lenient {

// As list(): every element that `read` reads, in order; anything but an array gives the empty list. An
// array is taken out of `v`; when nothing else holds it, it is freed element by element along the way.
template <typename T, typename Read>
QList<T> takeList(QJsonValue &&v, Read read) {
    QList<T> out;
    if (!v.isArray())
        return out;
    QJsonArray array = v.toArray();
    v = QJsonValue(); // the one holder now, so removing an element frees it rather than copying the array
    out.reserve(array.size());
    while (!array.isEmpty()) {
        if (std::optional<T> item = read(array.first()))
            out.push_back(std::move(*item));
        array.removeFirst();
    }
    return out;
}

template <typename T>
QList<T> takeList(QJsonValue &&v) {
    return takeList<T>(std::move(v), element<T>);
}

// The list of the answer `body`: its top-level array, or the array under `key` of its top-level object
// (none there: the empty list), read as takeList() reads it. The array is parsed a slice at a time
// (JsonSlices), so its JSON is never held whole; the list is sized by the elements the answer holds.
// `rest` is given the top-level value without the list (an empty array when the list was the top). Absent
// when the body is no JSON or its top is neither an array nor an object.
template <typename T, typename Read>
std::optional<QList<T>> takeAnswer(const QByteArray &body, QLatin1String key, Read read, QJsonValue &rest) {
    if (const std::optional<JsonSlices> cut = JsonSlices::cut(body, key)) {
        if (std::optional<QJsonValue> around = cut->rest()) {
            QList<T> out;
            out.reserve(cut->count());
            bool parsed = true;
            for (qsizetype i = 0; i < cut->slices() && parsed; ++i) {
                const std::optional<QJsonArray> slice = cut->slice(i);
                parsed = slice.has_value();
                if (slice)
                    for (const QJsonValue &e : *slice)
                        if (std::optional<T> item = read(e))
                            out.push_back(std::move(*item));
            }
            if (parsed) {
                rest = std::move(*around);
                return out;
            }
        }
    }
    // Whole, as QJsonDocument takes the text: also what decides an answer the cut could not follow.
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonValue list;
    if (doc.isArray()) {
        list = doc.array();
        rest = QJsonArray();
    } else if (doc.isObject()) {
        QJsonObject o = doc.object();
        doc = QJsonDocument();
        list = o.take(key);
        rest = std::move(o);
    } else {
        return std::nullopt;
    }
    doc = QJsonDocument(); // the list's one holder is `list` now
    return takeList<T>(std::move(list), read);
}

template <typename T>
std::optional<QList<T>> takeAnswer(const QByteArray &body, QLatin1String key, QJsonValue &rest) {
    return takeAnswer<T>(body, key, element<T>, rest);
}

} // namespace lenient
