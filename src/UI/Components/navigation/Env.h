#pragma once
// `Env`: the attached shell state of the item's window (`Env.ui`, `Env.palette`). GUI thread.
#include "UI/Components/navigation/EnvAttached.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Env : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached only")
    QML_ATTACHED(EnvAttached)
public:
    static EnvAttached *qmlAttachedProperties(QObject *object) { return new EnvAttached(object); }
};
