#pragma once
// The program's own name on the session bus, org.quavora.Quavora at /org/quavora/Quavora: the intents
// of the shell and the widgets (org.quavora.Intents1) and the window request of a second start
// (org.quavora.App1), turned into signals. GUI thread.
#include "Shared/MixAction.h"

#include <QDBusConnection>
#include <QObject>

class IntentService : public QObject {
    Q_OBJECT
public:
    enum class Claim { owned, taken, noBus };

    explicit IntentService(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~IntentService() override;

    // Publishes the object, then asks for the name without queueing: `taken` means another process
    // already runs and this one should hand its request over as a client.
    Claim claim();

signals:
    void actionRequested(const MixAction &action);
    void showRequested();

private:
    QDBusConnection bus_;
    bool registered_ = false;
    bool owned_ = false;
};
