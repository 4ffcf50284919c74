#pragma once
// The org.quavora.PlayMedia1 interface: play requests by name (`quavora play`, voice assistants).
// Handle answers once the request has played or failed. GUI thread.
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QVariantMap>

class IntentService;

class PlayMediaAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quavora.PlayMedia1")
public:
    explicit PlayMediaAdaptor(IntentService *service);

public slots:
    // The media item a request names: its id ("search:" + term) and title.
    QString Resolve(const QVariantMap &request, QString &title);
    // 4 when playback started, 6 when not (the reason goes to the listener as a player message).
    int Handle(const QVariantMap &request, const QDBusMessage &message);

private:
    IntentService *service_;
};
