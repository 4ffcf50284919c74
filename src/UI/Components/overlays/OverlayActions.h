#pragma once
// An action sheet request; its entries reach QML through the presenter's action model. GUI thread.
#include "UI/Components/overlays/SheetAction.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

struct OverlayActions {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ active)
    Q_PROPERTY(QString title MEMBER title)
public:
    QUuid id; // null: no sheet
    QString title;
    QList<SheetAction> items;
    bool active() const { return !id.isNull(); }
};
