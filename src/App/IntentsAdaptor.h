#pragma once
// The org.quavora.Intents1 interface: one method per intent; each reply follows the finished action.
// GUI thread.
#include <QDBusAbstractAdaptor>

class IntentService;

class IntentsAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quavora.Intents1")
public:
    explicit IntentsAdaptor(IntentService *service);

public slots:
    void CycleMix();
    void NudgeStem(const QString &stem, int steps);
    void MuteStem(const QString &stem);
    void PlayPause();

private:
    IntentService *service_;
};
