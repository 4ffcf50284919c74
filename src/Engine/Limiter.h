#pragma once
// The output peak limiter: instant attack, one-pole release. Mixer thread only.

class Limiter {
public:
    explicit Limiter(float ceiling) : ceiling(ceiling) {}

    // The per-frame recovery step for a 120 ms time constant at `rate` frames per second.
    static float releaseFor(int rate);

    // Limits interleaved stereo in place; no frame leaves above the ceiling. Allocation-free.
    // Non-finite samples become silence so they cannot poison the gain.
    void process(float *samples, int frames);

    float ceiling;
    float gain = 1.0f;    // carried across blocks and tracks
    float release = 0.0f; // set by the engine when it builds output for a rate
};
