#pragma once
// A cancel flag shared between whoever starts a piece of work and the work itself. Any thread.
#include <QObject>
#include <functional>
#include <memory>

class CancelToken {
public:
    CancelToken(); // a fresh token, not cancelled; copies share the flag

    // Idempotent. Callbacks run once each, on the thread of their context object.
    void cancel() const;
    bool isCancelled() const;
    // Throws CancelledError once cancelled.
    void check() const;

    // Runs `fn` on `ctx`'s thread when the token is cancelled (queued; also when it already is).
    // Nothing runs once `ctx` is gone, so a coroutine can pass a local QObject.
    void onCancel(QObject *ctx, std::function<void()> fn) const;

private:
    struct State;
    std::shared_ptr<State> s_;
};
