#pragma once
// A stem engine listener that ignores every event, for tests and benchmarks that only read levels.
// GUI thread.
#include "Engine/StemEngineListener.h"

class QuietEngineListener : public StemEngineListener {
public:
    void onEngineState() override {}
    void onTransition(qint64, qint64) override {}
    void onEnded(qint64, qint64) override {}
    void onError(qint64, const QString &) override {}
};
