#include "Engine/MixMarks.h"

#include <algorithm>

MixMarks::MixMarks() : gains_(size_t(kMarks) * kStems, 1.f) {}

void MixMarks::push(const Mark &m, const float *gains, const Equalizer &eq) {
    const size_t states = size_t(eq.stateSize());
    if (states > stride_) {
        // Marks of another stride cannot be read any more: start over.
        stride_ = states;
        eq_.assign(size_t(kMarks) * stride_, 0.0);
        count_ = 0;
    }
    if (count_ == kMarks) {
        head_ = (head_ + 1) % kMarks;
        --count_;
    }
    const size_t s = slot(count_);
    ++count_;
    marks_[s] = m;
    marks_[s].stems = std::clamp(m.stems, 0, kStems);
    marks_[s].eqStates = int(states);
    std::copy_n(gains, marks_[s].stems, gains_.begin() + ptrdiff_t(s * kStems));
    if (states > 0)
        eq.saveState(eq_.data() + s * stride_);
}

int MixMarks::find(qint64 token, qint64 from) const {
    // Written in order: the first at or after `from` is the oldest.
    for (int i = 0; i < count_; ++i) {
        const Mark &m = at(i);
        if (m.written >= from)
            return m.token == token ? i : -1;
    }
    return -1;
}

void MixMarks::dropFrom(qint64 written) {
    while (count_ > 0 && at(count_ - 1).written >= written)
        --count_;
}
