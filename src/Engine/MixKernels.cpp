#include "Engine/MixKernels.h"

#include <cmath>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE3__)
#include <pmmintrin.h>
#endif

namespace MixKernels {

namespace {

// One block with a constant gain: the common case once a ramp has settled.
inline float addConst(float *out, const float *src, int frames, float g) {
    float sum = 0.f;
    for (int i = 0; i < 2 * frames; ++i) {
        const float v = g * src[i];
        out[i] += v;
        sum += v * v;
    }
    return sum;
}

inline float addRamp(float *out, const float *src, int k0, int frames, float from, float step, const float *env) {
    float sum = 0.f;
    for (int k = 0; k < frames; ++k) {
        float g = from + float(k0 + k) * step;
        if (env)
            g *= env[k0 + k];
        const float l = g * src[2 * k];
        const float r = g * src[2 * k + 1];
        out[2 * k] += l;
        out[2 * k + 1] += r;
        sum += l * l + r * r;
    }
    return sum;
}

}

void addRamped(float *out, const float *src, int n, float from, float to, const float *env, float *levels) {
    if (n <= 0)
        return;
    // The gain of frame k is from + k * (to - from) / n; computed as k * step to keep the loop simple.
    const float step = (to - from) / float(n);
    const bool flat = env == nullptr && from == to;
    for (int b = 0, k0 = 0; k0 < n; ++b, k0 += kMeterBlock) {
        const int frames = n - k0 < kMeterBlock ? n - k0 : kMeterBlock;
        const int off = 2 * k0;
        const float sum = flat ? addConst(out + off, src + off, frames, from)
                               : addRamp(out + off, src + off, k0, frames, from, step, env);
        if (levels)
            levels[kMeterSlots * b] = std::sqrt(sum / float(2 * frames));
    }
}

void rampGain(float *out, int n, float from, float to) {
    if (n <= 0)
        return;
    const float step = (to - from) / float(n);
    if (from == to) {
        for (int i = 0; i < 2 * n; ++i)
            out[i] *= from;
        return;
    }
    for (int k = 0; k < n; ++k) {
        const float g = from + float(k) * step;
        out[2 * k] *= g;
        out[2 * k + 1] *= g;
    }
}

void enableFlushToZero() {
#if defined(__SSE__)
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
#endif
#if defined(__SSE3__)
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#elif defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x0040); // DAZ bit
#endif
}

}
