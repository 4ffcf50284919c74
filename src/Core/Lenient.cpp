#include "Core/Lenient.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <string>

namespace lenient {
namespace {

// Copies an ASCII text into `buf` for std::from_chars; false when it holds anything else.
bool toAscii(QStringView text, std::string &buf) {
    buf.resize(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0 || c > 0x7f)
            return false;
        buf[size_t(i)] = char(c);
    }
    return true;
}

// The number when it is whole and fits in a signed 64-bit integer.
std::optional<qint64> wholeNumber(const QJsonValue &v) {
    // toInteger answers integers exactly and doubles only when whole and in range; 0 is ambiguous.
    const qint64 i = v.toInteger(0);
    if (i != 0)
        return i;
    if (v.toDouble() == 0.0)
        return qint64(0);
    return std::nullopt;
}

} // namespace

std::optional<qint64> truncateToInt64(double d) {
    // Converting a non-finite or out-of-range double is undefined behaviour: check first.
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(t);
}

std::optional<qint64> parseInt64(QStringView text) {
    qsizetype start = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        start = 1;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    thread_local std::string buf;
    // from_chars takes "-" but not "+".
    toAscii(text.mid(text[0] == u'+' ? 1 : 0), buf);
    qint64 value = 0;
    const auto [end, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), value);
    if (ec != std::errc() || end != buf.data() + buf.size())
        return std::nullopt;
    return value;
}

std::optional<double> parseDouble(QStringView text) {
    if (!text.isEmpty() && text[0] == u'+') {
        text = text.mid(1);
        if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
            return std::nullopt;
    }
    if (text.isEmpty())
        return std::nullopt;
    thread_local std::string buf;
    if (!toAscii(text, buf))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != buf.data() + buf.size())
        return std::nullopt;
    return value;
}

std::optional<bool> toBool(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        if (const auto whole = wholeNumber(v))
            return *whole != 0;
        return std::nullopt;
    case QJsonValue::String: {
        const QString s = v.toString();
        return s == u"1" || s == u"true";
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> toStr(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        if (const auto whole = wholeNumber(v))
            return QString::number(*whole);
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return std::nullopt;
    }
}

std::optional<qint64> toInt64(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::Double:
        if (const auto whole = wholeNumber(v))
            return whole;
        return truncateToInt64(v.toDouble());
    case QJsonValue::String: {
        const QString s = v.toString();
        if (const auto i = parseInt64(s))
            return i;
        if (const auto d = parseDouble(s))
            return truncateToInt64(*d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> toDouble(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::Double:
        return v.toDouble();
    case QJsonValue::String:
        return parseDouble(v.toString());
    default:
        return std::nullopt;
    }
}

} // namespace lenient
