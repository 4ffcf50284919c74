#pragma once
// `Buttons.Right` and `Buttons.Back` for pointer handlers in QML. A `Qt.` value that a binding reads
// makes Qt 6.4 build the whole Qt namespace's enum table on first use (about 4 ms), and handlers are
// made with the window's first frame. GUI thread.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Buttons {
Q_NAMESPACE
QML_ELEMENT
enum Button { Right = Qt::RightButton, Back = Qt::BackButton };
Q_ENUM_NS(Button)
} // namespace Buttons
