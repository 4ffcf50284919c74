#pragma once
// Any thread. A suspended coroutine's way back to the thread it awaited from: a context object made on that
// thread carries the resumption through its event loop. Exactly one of post(), resume() or discard() is called.
#include <coroutine>

class QObject;

class ResumeOnThread {
public:
    explicit ResumeOnThread(std::coroutine_handle<> h);

    // Always through the event loop, also on the awaiting thread: a releasing holder's stack stays flat.
    void post() const;
    // At once when called on the awaiting thread, else posted.
    void resume() const;
    // Not resumed after all: only the context object goes.
    void discard() const;

private:
    QObject *ctx_;
    std::coroutine_handle<> h_;
};
