/*
 * Holds the car display's tab lists in a fixed order and becomes their parent, so deleting the
 * root deletes each list with it.
 */
#pragma once
// The root of the car display: one list per tab. GUI thread.
#include "System/CarListTemplate.h"

class CarTabBarTemplate : public CarTemplate {
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> tabs READ tabObjects CONSTANT)
public:
    explicit CarTabBarTemplate(QList<CarListTemplate *> tabs, QObject *parent = nullptr)
        : CarTemplate(parent), tabs_(std::move(tabs)) {
        for (CarListTemplate *t : tabs_)
            t->setParent(this);
    }
    QString kind() const override { return QStringLiteral("tabs"); }
    const QList<CarListTemplate *> &tabs() const { return tabs_; }
    // Builds a new list of base pointers on each call, in tab order.
    QList<QObject *> tabObjects() const { return {tabs_.begin(), tabs_.end()}; }

private:
    QList<CarListTemplate *> tabs_;
};
