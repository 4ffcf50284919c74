#pragma once
// Placeholder equaliser controller. GUI thread.
#include <QObject>
#include <QString>

class EqController : public QObject {
    Q_OBJECT
public:
    explicit EqController(const QString &dir) : dir_(dir) {}
    // Makes the current output the active device (may switch the profile).
    void refreshRoute() { ++routeRefreshes; }
    int routeRefreshes = 0;

private:
    QString dir_;
};
