#include "Engine/DecoderPool.h"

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
    reap(l);
    ++running_;
    auto &w = workers_.emplace_back();
    Worker *self = &w;
    w.thread = std::jthread([this, self, body = std::move(body)](std::stop_token stop) {
        body(stop);
        {
            std::lock_guard g(lock_);
            --running_;
            self->done = true;
        }
        changed_.notify_all();
    });
}

void DecoderPool::reap(std::unique_lock<std::mutex> &lock) {
    std::list<Worker> finished;
    for (auto it = workers_.begin(); it != workers_.end();) {
        auto next = std::next(it);
        if (it->done)
            finished.splice(finished.end(), workers_, it);
        it = next;
    }
    if (finished.empty())
        return;
    lock.unlock();
    finished.clear(); // joins: each has left its body already
    lock.lock();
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
