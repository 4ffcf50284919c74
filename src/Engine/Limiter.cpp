/*
 * Scales both channels by one shared gain, which keeps the stereo balance.
 */
#include "Engine/Limiter.h"

#include <cmath>

float Limiter::releaseFor(int rate) {
    if (rate <= 0)
        return 0.0f;
    return 1.0f - std::exp(-1.0f / (0.12f * float(rate)));
}

void Limiter::process(float *samples, int frames) {
    const float c = ceiling;
    const float r = release;
    float g = gain;
    for (int i = 0; i < frames; ++i) {
        float l = samples[2 * i];
        float rt = samples[2 * i + 1];
        if (!std::isfinite(l))
            l = 0.0f;
        if (!std::isfinite(rt))
            rt = 0.0f;
        const float p = std::max(std::fabs(l), std::fabs(rt));
        const float v = c / p; // +inf on silence, which never limits
        float w = g * p > c ? v : 1.0f;
        // Recovery closes a fraction r of the distance to 1: from 0.5 with r = 0.1 it reaches
        // 0.55.
        if (w >= g)
            w = g + (1.0f - g) * r;
        // The recovered gain may already be too high for this peak, so it is tested again.
        g = p * w > c ? v : w;
        samples[2 * i] = l * g;
        samples[2 * i + 1] = rt * g;
    }
    gain = g;
}
