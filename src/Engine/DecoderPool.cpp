#include "Engine/DecoderPool.h"

#include "Engine/AudioThread.h"

DecoderPool::DecoderPool() = default;

DecoderPool::~DecoderPool() {
    std::list<Worker> workers;
    {
        std::lock_guard g(lock_);
        workers.splice(workers.end(), workers_);
    }
    // Each decoder ends its waits, and a read by having its source closed (the stop runs its release,
    // which comes back here: not under the lock).
    for (auto &w : workers)
        w.thread.request_stop();
    for (auto &w : workers)
        if (w.thread.joinable())
            w.thread.join(); // the closer still runs: a thread stuck in a read needs its close
    // The closer runs what is still queued as it is destroyed, after this.
}

void DecoderPool::start(std::function<void(std::stop_token)> body) {
    std::unique_lock l(lock_);
    ++running_;
    for (Worker &w : workers_) {
        if (!w.busy) {
            w.busy = true;
            w.body = std::move(body);
            l.unlock();
            work_.notify_all();
            return;
        }
    }
    Worker &w = workers_.emplace_back();
    w.busy = true;
    w.body = std::move(body);
    w.thread = std::jthread([this, &w](std::stop_token stop) { serve(w, stop); });
}

void DecoderPool::serve(Worker &w, std::stop_token stop) {
    std::unique_lock l(lock_);
    for (;;) {
        if (!work_.wait(l, stop, [&w] { return bool(w.body); }))
            return; // the pool goes
        std::function<void(std::stop_token)> body = std::move(w.body);
        w.body = nullptr;
        l.unlock();
        body(stop);
        body = nullptr; // what it holds goes here, not under the lock
        AudioThread::setName(QStringLiteral("stem-idle"));
        l.lock();
        w.busy = false;
        --running_;
        changed_.notify_all();
        if (stop.stop_requested())
            return;
    }
}

void DecoderPool::close(std::function<void()> job) { closer_.post(std::move(job)); }

void DecoderPool::owe() {
    std::lock_guard g(lock_);
    ++owed_;
}

void DecoderPool::paid() {
    {
        std::lock_guard g(lock_);
        --owed_;
    }
    changed_.notify_all();
}

bool DecoderPool::waitIdle(std::chrono::milliseconds timeout) {
    bool done;
    {
        std::unique_lock l(lock_);
        done = changed_.wait_for(l, timeout, [this] { return running_ == 0 && owed_ == 0; });
    }
    closer_.waitIdle(); // closes are quick once nothing reads any more
    return done;
}

int DecoderPool::running() const {
    std::lock_guard g(lock_);
    return running_;
}
