/*
 * Mixes stems into a chunk block by block, so that each block's level falls out of the same pass
 * that adds the samples. addRamped() picks the constant-gain loop or the ramp loop for the whole
 * chunk; rampGain() then scales a buffer in place by the same ramp formula.
 */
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

// One block with a constant gain: the common case once a ramp has settled. Four partial sums keep the
// level's reduction from serialising the loop.
inline float addConst(float *out, const float *src, int frames, float g) {
    float s0 = 0.f, s1 = 0.f, s2 = 0.f, s3 = 0.f;
    const int n = 2 * frames;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const float v0 = g * src[i], v1 = g * src[i + 1], v2 = g * src[i + 2], v3 = g * src[i + 3];
        out[i] += v0;
        out[i + 1] += v1;
        out[i + 2] += v2;
        out[i + 3] += v3;
        s0 += v0 * v0;
        s1 += v1 * v1;
        s2 += v2 * v2;
        s3 += v3 * v3;
    }
    // An odd frame count leaves two floats over, which go into the first partial sum.
    for (; i < n; ++i) {
        const float v = g * src[i];
        out[i] += v;
        s0 += v * v;
    }
    return (s0 + s1) + (s2 + s3);
}

// `out` and `src` already point at the block, but `env` points at the chunk, hence its k0 offset.
// The gain also counts from k0, so the ramp runs on across block borders.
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
    // 600 frames make blocks of 256, 256 and 88, with levels at indices 0, 8 and 16.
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

// These modes belong to the calling thread's control register, so the call must come from the
// thread that mixes.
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
