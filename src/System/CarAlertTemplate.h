#pragma once
// A short message over the car display with one "OK" button. GUI thread.
#include "System/CarTemplate.h"

#include <QStringList>
#include <functional>

class CarAlertTemplate : public CarTemplate {
    Q_OBJECT
    Q_PROPERTY(QStringList titles READ titles CONSTANT)
    Q_PROPERTY(QString actionTitle READ actionTitle CONSTANT)
public:
    CarAlertTemplate(QStringList titles, QString actionTitle, std::function<void()> action, QObject *parent = nullptr)
        : CarTemplate(parent), titles_(std::move(titles)), actionTitle_(std::move(actionTitle)),
          action_(std::move(action)) {}
    QString kind() const override { return QStringLiteral("alert"); }
    QStringList titles() const { return titles_; }
    QString actionTitle() const { return actionTitle_; }
    Q_INVOKABLE void tapAction() {
        // A copy runs: the action dismisses this alert.
        if (const std::function<void()> run = action_)
            run();
    }

private:
    QStringList titles_;
    QString actionTitle_;
    std::function<void()> action_;
};
