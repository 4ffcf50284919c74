#pragma once
// The stem server page: the switch, the address and token being edited, connecting, and the status
// rows read from the stem server as it changes. GUI thread.
#include "UI/Settings/SettingsDeps.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class StemServerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY changed)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString urlPlaceholder READ urlPlaceholder CONSTANT)
    Q_PROPERTY(QString connection READ connection NOTIFY changed)
    Q_PROPERTY(QString songs READ songs NOTIFY changed)
    Q_PROPERTY(QString daemon READ daemon NOTIFY changed)
    Q_PROPERTY(QString opus READ opus NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    explicit StemServerModel(QObject *parent = nullptr); // QML: the installed App's services
    explicit StemServerModel(SettingsDeps deps, QObject *parent = nullptr);
    ~StemServerModel() override;

    bool on() const;
    // Stores the choice, then refreshes (which empties or fills the stem index).
    void setOn(bool on);
    QString url() const { return url_; }
    void setUrl(const QString &url);
    QString token() const { return token_; }
    void setToken(const QString &token);
    bool busy() const { return busy_ > 0; }
    QString urlPlaceholder() const;
    QString connection() const;
    QString songs() const;
    QString daemon() const;
    QString opus() const;
    bool offline() const;
    QString error() const;

    // Stores the cleaned address and trimmed token, refreshes, and says how it went.
    Q_INVOKABLE void connectServer();

signals:
    void changed();
    void hud(const QString &text, const QString &icon);

private:
    QCoro::Task<> refreshTask(bool toast);

    SettingsDeps d_;
    QString url_, token_;
    int busy_ = 0;
    bool closed_ = false;
};
