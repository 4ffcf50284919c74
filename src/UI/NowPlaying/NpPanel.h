#pragma once
// What the now-playing screen shows beside or above its controls (`NpPanel.Art` ... in QML). Any thread.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace NpPanel {
Q_NAMESPACE
QML_ELEMENT
enum Value { Art, Mixer, Queue, Lyrics };
Q_ENUM_NS(Value)
} // namespace NpPanel
