#pragma once
// The one source of delayed work (toast holds, orientation locks, the home probe's re-probe).
// GUI thread.
#include <QObject>
#include <functional>

class Delays {
public:
    virtual ~Delays() = default;
    // Runs `fn` once on the GUI thread after `ms`, unless `context` is destroyed first.
    virtual void after(int ms, QObject *context, std::function<void()> fn) = 0;
    // Timers of the event loop.
    static Delays &real();
};
