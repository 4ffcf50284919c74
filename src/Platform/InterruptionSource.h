#pragma once
// Where interruptions of playback come from (the machine going to sleep and waking); tests emit their
// own. GUI thread.
#include "Platform/Interruption.h"

#include <QObject>

class InterruptionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void interrupted(const Interruption &interruption);
};
