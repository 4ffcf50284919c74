#pragma once
// Forgiving readers of single JSON values: the one JSON reader family of the program. Any thread.
//
// Each reader accepts a value in several JSON forms (a number given as text, a Boolean given as 0/1/"1")
// and yields absent instead of failing, so one odd value never fails a whole answer or file.
// Records read their objects through LenientObject, which applies these readers key by key.
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <concepts>
#include <optional>

namespace lenient {

// A Boolean; whole numbers (true unless 0); the texts "1" and "true" (every other text is false).
std::optional<bool> toBool(const QJsonValue &v);
// A text; a whole number as its decimal text; any other number as its shortest round-trip text.
std::optional<QString> toStr(const QJsonValue &v);
// A whole number; other numbers and numeric texts cut toward zero. Non-finite or out-of-range reads as absent.
std::optional<qint64> toInt64(const QJsonValue &v);
// Any number; a text whose whole text is a floating-point number.
std::optional<double> toDouble(const QJsonValue &v);

// Parses a whole text as a signed 64-bit integer (optional sign, digits only, in range).
std::optional<qint64> parseInt64(QStringView text);
// Parses a whole text as a floating-point number (decimal or exponent form, optional sign, no spaces).
std::optional<double> parseDouble(QStringView text);
// A double cut toward zero, or absent when it is not finite or outside the signed 64-bit range.
std::optional<qint64> truncateToInt64(double d);

// A type that can be an element of a lenient list: a record with `static std::optional<T> fromJson(const QJsonValue &)`
// (absent when the value is not an object or the record otherwise fails), or QString (JSON strings only).
template <typename T>
concept JsonRecord = requires(const QJsonValue &v) {
    { T::fromJson(v) } -> std::same_as<std::optional<T>>;
};

template <typename T>
std::optional<T> element(const QJsonValue &v) {
    if constexpr (std::same_as<T, QString>) {
        if (v.isString())
            return v.toString();
        return std::nullopt;
    } else {
        static_assert(JsonRecord<T>, "list elements need a static fromJson(const QJsonValue &)");
        return T::fromJson(v);
    }
}

// Every element that `read` reads (absent: dropped), in order; anything but an array gives the empty list.
template <typename T, typename Read>
QList<T> list(const QJsonValue &v, Read read) {
    QList<T> out;
    if (!v.isArray())
        return out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue &e : array) {
        if (std::optional<T> item = read(e))
            out.push_back(std::move(*item));
    }
    return out;
}

// Every element that reads, in order; anything but an array gives the empty list.
template <typename T>
QList<T> list(const QJsonValue &v) {
    return list<T>(v, element<T>);
}

} // namespace lenient
