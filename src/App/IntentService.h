#pragma once
// The program's own name on the session bus, org.quavora.Quavora at /org/quavora/Quavora: the intents
// of the shell and the widgets (org.quavora.Intents1) and the window request of a second start
// (org.quavora.App1), turned into signals, play requests (org.quavora.PlayMedia1) and
// the car display (org.quavora.Car1). GUI thread.
#include "Shared/MixAction.h"

#include <QDBusConnection>
#include <QObject>

class PlayMediaHandler;

class IntentService : public QObject {
    Q_OBJECT
public:
    enum class Claim { owned, taken, noBus };

    explicit IntentService(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~IntentService() override;

    // Publishes the object, then asks for the name without queueing: `taken` means another process
    // already runs and this one should hand its request over as a client.
    Claim claim();

    // Who answers play requests; until set they fail with an error reply.
    void setPlayMedia(PlayMediaHandler *handler) { playMedia_ = handler; }
    PlayMediaHandler *playMedia() const { return playMedia_; }
    QDBusConnection bus() const { return bus_; }

signals:
    void actionRequested(const MixAction &action);
    void showRequested();
    // A car display connected (true) or went away (false).
    void carRequested(bool connect);

private:
    QDBusConnection bus_;
    bool registered_ = false;
    bool owned_ = false;
    PlayMediaHandler *playMedia_ = nullptr;
};
