#pragma once
// The per-sample arithmetic of chunk mixing: gain ramps, per-block levels, the master ramp. Pure
// functions over caller-owned buffers; they never allocate. Any thread (the mixer thread uses them).
#include <cstdint>

namespace MixKernels {

// Frames per meter block, and the meter slots kept per block.
inline constexpr int kMeterBlock = 256;
inline constexpr int kMeterSlots = 8;

// Adds `n` interleaved stereo frames of `src` into `out`; frame k plays at from + k * (to - from) / n,
// times env[k] when `env` is given. When `levels` is given, levels[kMeterSlots * b] receives the RMS after
// gain of 256-frame block b (the last block may be shorter); the caller offsets `levels` by the stem's slot.
void addRamped(float *out, const float *src, int n, float from, float to, const float *env, float *levels);

// Multiplies `n` frames of `out` (both channels) by from + k * (to - from) / n.
void rampGain(float *out, int n, float from, float to);

// Number of 256-frame meter blocks in a chunk of `n` frames.
inline int meterBlocks(int n) { return n <= 0 ? 0 : (n + kMeterBlock - 1) / kMeterBlock; }

// Sets the mixer thread's float unit to flush denormals to zero (FTZ and DAZ where the CPU has them).
void enableFlushToZero();

}
