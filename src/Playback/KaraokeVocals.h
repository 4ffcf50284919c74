#pragma once
// What karaoke does to the vocals, stored as these integers in "karaokeVocals". Any thread.
#include <QObject>
#include <optional>

namespace KaraokeVocalsNs {
Q_NAMESPACE
enum class KaraokeVocals { On = 0, Soft = 1, Off = 2 };
Q_ENUM_NS(KaraokeVocals)

// Any other integer is no value.
inline std::optional<KaraokeVocals> karaokeVocalsFrom(int raw) {
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return KaraokeVocals(raw);
}
} // namespace KaraokeVocalsNs

using KaraokeVocalsNs::KaraokeVocals;
using KaraokeVocalsNs::karaokeVocalsFrom;
