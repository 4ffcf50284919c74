#pragma once
// Interleaved stereo through a time stretcher: `frames` output frames of `src` at `speed`, pulled 1024 at a
// time as the output tap does.
#include "Engine/TimeStretcher.h"

#include <algorithm>
#include <vector>

inline std::vector<float> stretched(TimeStretcher &stretcher, const std::vector<float> &src, double speed,
                                    qint64 frames) {
    struct Feed {
        const std::vector<float> *src;
        qint64 at = 0;
    } feed{&src};
    const auto source = [](void *ctx, float *dst, qint64 n) -> qint64 {
        auto *f = static_cast<Feed *>(ctx);
        n = std::min<qint64>(n, qint64(f->src->size() / 2) - f->at);
        std::copy_n(f->src->data() + 2 * f->at, 2 * n, dst);
        f->at += n;
        return n;
    };
    std::vector<float> out(size_t(2 * frames));
    for (qint64 done = 0; done < frames; done += 1024)
        stretcher.render(out.data() + 2 * done, std::min<qint64>(1024, frames - done), speed, source, &feed);
    return out;
}
