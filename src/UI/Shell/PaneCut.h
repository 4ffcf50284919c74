#pragma once
// Where a window splits into two panes: side by side (a vertical strip) or stacked. Any thread.
#include <QObject>
#include <QtQml/qqmlregistration.h>

struct PaneCut {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(bool vertical MEMBER vertical)
    Q_PROPERTY(double first MEMBER first)
    Q_PROPERTY(double gap MEMBER gap)
    Q_PROPERTY(double second MEMBER second)
public:
    bool vertical = true;
    double first = 0;  // from the leading or top edge
    double gap = 0;    // the strip between the panes
    double second = 0; // from the strip to the trailing or bottom edge
    bool operator==(const PaneCut &) const = default;
};
