#pragma once
// The enumerations kept in the settings, and raw-value helpers for any Q_ENUM (raw value = case name).
// Any thread.
#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <optional>

namespace SettingEnums {
Q_NAMESPACE

// Colour theme; Black is true black.
enum class ThemeMode { Black, Dark, White };
Q_ENUM_NS(ThemeMode)

// Accent colour; the colours themselves belong to the themes.
enum class Accent { Music, Pink, Orange, Yellow, Green, Teal, Blue, Indigo, Purple };
Q_ENUM_NS(Accent)

// Which stem files to fetch: the original FLAC, or Opus at 256, 160 and 96 kbit/s.
enum class StemQuality { Lossless, High, Standard, Saver };
Q_ENUM_NS(StemQuality)

template <typename E>
QString rawValue(E e) {
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(e)));
}

// The case whose raw value is `text` exactly; nothing for any other text.
template <typename E>
std::optional<E> fromRawValue(const QString &text) {
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    for (int i = 0; i < meta.keyCount(); ++i)
        if (text == QLatin1String(meta.key(i)))
            return E(meta.value(i));
    return std::nullopt;
}

// Every case in declaration order.
template <typename E>
QList<E> allCases() {
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    QList<E> out;
    for (int i = 0; i < meta.keyCount(); ++i)
        out << E(meta.value(i));
    return out;
}

} // namespace SettingEnums

using SettingEnums::Accent;
using SettingEnums::StemQuality;
using SettingEnums::ThemeMode;
