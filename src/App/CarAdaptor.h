#pragma once
// The org.quavora.Car1 interface: a car display connects (the window opens) or disconnects. GUI thread.
#include <QDBusAbstractAdaptor>

class IntentService;

class CarAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quavora.Car1")
public:
    explicit CarAdaptor(IntentService *service);

public slots:
    void Connect();
    void Disconnect();

private:
    IntentService *service_;
};
