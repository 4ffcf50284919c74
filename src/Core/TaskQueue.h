#pragma once
// A named queue of closures run in order on a fixed set of worker threads (one thread: a serial
// queue). Hand-offs go through one std::mutex, so every closure sees what the poster wrote. Any thread.
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TaskQueue {
public:
    TaskQueue(const QString &name, int threads);
    // Runs what is still queued, then joins the workers.
    ~TaskQueue();
    TaskQueue(const TaskQueue &) = delete;
    TaskQueue &operator=(const TaskQueue &) = delete;

    void post(std::function<void()> task);
    // Blocks until nothing is queued or running (tests, shutdown).
    void waitIdle();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    int running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    QByteArray name_;
};
