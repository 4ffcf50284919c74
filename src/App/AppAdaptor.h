#pragma once
// The org.quavora.App1 interface: a second start of the program asks the running one for its window.
// GUI thread.
#include <QDBusAbstractAdaptor>

class IntentService;

class AppAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quavora.App1")
public:
    explicit AppAdaptor(IntentService *service);

public slots:
    void Show();

private:
    IntentService *service_;
};
