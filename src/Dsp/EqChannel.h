#pragma once
// Which channel of the stereo pair a filter acts on, stored by case name. Any thread.
#include <QString>
#include <array>

enum class EqChannel { Both, Left, Right };

namespace eqChannel {

inline constexpr std::array<EqChannel, 3> allCases = {EqChannel::Both, EqChannel::Left, EqChannel::Right};

inline QString name(EqChannel c) {
    switch (c) {
    case EqChannel::Left:
        return QStringLiteral("Left");
    case EqChannel::Right:
        return QStringLiteral("Right");
    case EqChannel::Both:
        break;
    }
    return QStringLiteral("Both");
}

// "Left" and "Right" exactly; any other text is Both.
inline EqChannel fromName(const QString &s) {
    if (s == QLatin1String("Left"))
        return EqChannel::Left;
    if (s == QLatin1String("Right"))
        return EqChannel::Right;
    return EqChannel::Both;
}

} // namespace eqChannel
