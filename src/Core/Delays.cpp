/*
 * Each delay becomes a single-shot Qt timer tied to its context, through one shared stateless
 * instance.
 */
#include "Core/Delays.h"

#include <QTimer>

namespace {
class TimerDelays final : public Delays {
public:
    void after(int ms, QObject *context, std::function<void()> fn) override {
        QTimer::singleShot(ms, context, std::move(fn));
    }
};
} // namespace

Delays &Delays::real() {
    static TimerDelays delays;
    return delays;
}
