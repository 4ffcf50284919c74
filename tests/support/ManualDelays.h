#pragma once
// Delays that run only when a test advances the clock: timing tests without sleeping. Test thread.
#include "Core/Delays.h"

#include <QPointer>
#include <algorithm>
#include <vector>

class ManualDelays final : public Delays {
public:
    void after(int ms, QObject *context, std::function<void()> fn) override {
        pending_.push_back({now_ + std::max(ms, 0), seq_++, QPointer<QObject>(context), std::move(fn)});
    }
    // Moves the clock on by `ms`, running every delay that falls due, in time order (then call order).
    void advance(qint64 ms) {
        const qint64 end = now_ + ms;
        for (;;) {
            auto next = std::min_element(pending_.begin(), pending_.end(), [](const Entry &a, const Entry &b) {
                return a.due != b.due ? a.due < b.due : a.seq < b.seq;
            });
            if (next == pending_.end() || next->due > end)
                break;
            Entry e = std::move(*next);
            pending_.erase(next);
            now_ = e.due;
            if (e.context)
                e.fn();
        }
        now_ = end;
    }
    qint64 now() const { return now_; }
    int pending() const { return int(pending_.size()); }

private:
    struct Entry {
        qint64 due;
        quint64 seq;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    std::vector<Entry> pending_;
    qint64 now_ = 0;
    quint64 seq_ = 0;
};
