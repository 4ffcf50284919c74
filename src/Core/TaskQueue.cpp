/*
 * Runs posted closures on worker threads that share one mutex-guarded deque; wake_ signals new
 * work or the stop, and idle_ signals that nothing is queued or running.
 */
#include "Core/TaskQueue.h"

#include <pthread.h>

// Linux takes thread names of at most 15 bytes plus the terminator and refuses longer ones.
TaskQueue::TaskQueue(const QString &name, int threads) : name_(name.toUtf8().left(15)) {
    for (int i = 0; i < qMax(1, threads); ++i)
        threads_.emplace_back([this] { run(); });
}

TaskQueue::~TaskQueue() {
    {
        std::lock_guard g(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto &t : threads_)
        t.join();
}

void TaskQueue::post(std::function<void()> task) {
    {
        std::lock_guard g(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskQueue::waitIdle() {
    std::unique_lock lk(mutex_);
    idle_.wait(lk, [this] { return tasks_.empty() && running_ == 0; });
}

void TaskQueue::run() {
    pthread_setname_np(pthread_self(), name_.constData());
    std::unique_lock lk(mutex_);
    for (;;) {
        wake_.wait(lk, [this] { return stopping_ || !tasks_.empty(); });
        // Testing the queue, not stopping_, lets queued work finish before the worker leaves.
        if (tasks_.empty())
            return; // stopping and drained
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // Counted under the same lock as the pop, so waitIdle() can't take a task in hand for
        // idleness.
        ++running_;
        lk.unlock();
        task();
        task = nullptr; // captured state dies outside the lock
        lk.lock();
        --running_;
        if (tasks_.empty() && running_ == 0)
            idle_.notify_all();
    }
}
