#pragma once
// Owns the stem decoders' threads and the closes of released sources that no decoding thread can run
// (one stuck in a read, where only the close gets it out, or none at all). Made by the composition root
// before the decoders and destroyed before what they read from (the media cache): destruction stops
// every thread, waits for them and runs every close still owed. Any thread.
#include "Core/TaskQueue.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

class DecoderPool {
public:
    DecoderPool();
    ~DecoderPool();
    DecoderPool(const DecoderPool &) = delete;
    DecoderPool &operator=(const DecoderPool &) = delete;

    // Runs `body` on a thread of its own (a parked one when there is one); the token is stopped when the pool
    // goes away.
    void start(std::function<void(std::stop_token)> body);
    // Runs `job` (a source's close) on the pool's closing thread, in order.
    void close(std::function<void()> job);
    // A close the pool is told of now and whose decoding thread runs it later: counted until done().
    void owe();
    void paid();

    // Until no decoding thread runs and no close is owed, then until the queued closes have run; true
    // when the threads were done in time (tests, teardown).
    bool waitIdle(std::chrono::milliseconds timeout);
    // Decoding threads still running.
    int running() const;

private:
    // A thread kept for the next body: making six threads as a track opens took longer than opening its
    // six files on a busy machine.
    struct Worker {
        std::jthread thread;
        std::function<void(std::stop_token)> body; // set while busy, until the thread takes it
        bool busy = false;
    };
    void serve(Worker &w, std::stop_token stop);

    mutable std::mutex lock_;
    std::condition_variable_any changed_; // a body ended, a close was paid
    std::condition_variable_any work_;    // a parked thread has a body
    std::list<Worker> workers_;
    int running_ = 0;
    int owed_ = 0;
    TaskQueue closer_{QStringLiteral("stem-close"), 1}; // outlives the decoding threads: destroyed last
};
