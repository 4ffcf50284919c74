#pragma once
// The widget program's intent client: a button's call goes to the app from a worker thread, so a slow or
// absent app never stalls the drawing. What the app answers is not awaited: it republishes, and the
// widgets redraw from that. GUI thread (the calls run on the client's own queue).
#include "Core/TaskQueue.h"
#include "Shared/IntentClient.h"

class WidgetIntents : public IntentClient {
public:
    using IntentClient::IntentClient;
    ~WidgetIntents() override { calls_.waitIdle(); }

    bool send(const MixAction &action) override {
        calls_.post([this, action] { IntentClient::send(action); });
        return true;
    }
    void waitIdle() { calls_.waitIdle(); }

private:
    TaskQueue calls_{QStringLiteral("widget-intents"), 1};
};
