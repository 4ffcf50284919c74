#pragma once
// Field-by-field hashing for the library's value records. Any thread.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace recordhash {

inline size_t mix(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

template <typename T>
size_t field(size_t seed, const T &v) {
    return mix(seed, qHash(v));
}

// Absent and present are hashed apart, so "absent" never collides with an empty or zero value by design.
template <typename T>
size_t field(size_t seed, const std::optional<T> &v) {
    return v ? field(mix(seed, 1), *v) : mix(seed, 0);
}

template <typename... Ts>
size_t fields(size_t seed, const Ts &...vs) {
    ((seed = field(seed, vs)), ...);
    return seed;
}

} // namespace recordhash
