#pragma once
// Copies into and out of a circular buffer of `size` floats: one run of at most `size` floats starting at
// position `at` (taken modulo `size`), in two pieces where it wraps.
#include <QtGlobal>
#include <algorithm>
#include <cstring>

namespace Circle {

inline void put(float *circle, qint64 size, qint64 at, const float *src, qint64 n) {
    at %= size;
    const qint64 first = std::min(n, size - at);
    std::memcpy(circle + at, src, size_t(first) * sizeof(float));
    if (n > first)
        std::memcpy(circle, src + first, size_t(n - first) * sizeof(float));
}

inline void get(float *dst, const float *circle, qint64 size, qint64 at, qint64 n) {
    at %= size;
    const qint64 first = std::min(n, size - at);
    std::memcpy(dst, circle + at, size_t(first) * sizeof(float));
    if (n > first)
        std::memcpy(dst + first, circle, size_t(n - first) * sizeof(float));
}

} // namespace Circle
