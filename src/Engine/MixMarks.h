#pragma once
// Where the mixer's recent chunks began and what its chain held there (the stems' gains, the filters'
// memory, the limiter and the master gain), so that audio mixed ahead can be taken back and mixed again
// from one of them, exactly as it would have been mixed had the new settings been there. Mixer thread only.
#include "Engine/Equalizer.h"

#include <QtGlobal>
#include <array>
#include <vector>

class MixMarks {
public:
    // Chunks of 1024 frames: 4.4 s at 44.1 kHz, well beyond the mixer's deepest lead.
    static constexpr int kMarks = 192;
    // Gains kept per mark: a track of more stems is never mixed again.
    static constexpr int kStems = 16;

    struct Mark {
        qint64 token = -1;
        qint64 written = 0;  // source frames written to the output before the chunk
        qint64 framePos = 0; // the track frame the chunk starts at
        float limiterGain = 1.f;
        float master = 1.f;
        int stems = 0;
        int eqStates = 0;
    };

    MixMarks();

    void clear() { count_ = 0; }
    // Stores `m` with the gains of its stems and the filters' memory; the oldest mark goes when full.
    // Allocates only when the filter chain has grown.
    void push(const Mark &m, const float *gains, const Equalizer &eq);
    // The oldest mark of `token` written at or after `from`: its index, or -1.
    int find(qint64 token, qint64 from) const;
    const Mark &at(int i) const { return marks_[slot(i)]; }
    const float *gains(int i) const { return gains_.data() + slot(i) * kStems; }
    const double *eqState(int i) const { return eq_.data() + slot(i) * stride_; }
    // Forgets the marks written at or after `written`: their audio is gone.
    void dropFrom(qint64 written);

private:
    size_t slot(int i) const { return size_t((head_ + i) % kMarks); }

    std::array<Mark, kMarks> marks_{};
    std::vector<float> gains_;
    std::vector<double> eq_;
    size_t stride_ = 0; // doubles of filter memory per mark
    int head_ = 0;      // the oldest
    int count_ = 0;
};
