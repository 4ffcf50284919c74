#pragma once
// The measures of the now-playing controls block for its width and form: margins, whether it is
// narrow or compact, the transport's sizes and the rows' top margins. Any thread (pure).
#include <QObject>
#include <QtQml/qqmlregistration.h>

struct ControlsMetrics {
    Q_GADGET
    QML_VALUE_TYPE(controlsMetrics)
    Q_PROPERTY(double margin MEMBER margin)
    Q_PROPERTY(bool narrow MEMBER narrow)
    Q_PROPERTY(bool compact MEMBER compact)
    Q_PROPERTY(double sideWidth MEMBER sideWidth)
    Q_PROPERTY(double symbol MEMBER symbol)
    Q_PROPERTY(double box MEMBER box)
    Q_PROPERTY(double playFrame MEMBER playFrame)
    Q_PROPERTY(double playSymbol MEMBER playSymbol)
    Q_PROPERTY(double rowHeight MEMBER rowHeight)
    Q_PROPERTY(double rowTop MEMBER rowTop)
    Q_PROPERTY(double titleTop MEMBER titleTop)
    Q_PROPERTY(double barTop MEMBER barTop)
public:
    double margin = 28;
    bool narrow = false;
    bool compact = false;
    double sideWidth = 40; // shuffle and repeat
    double symbol = 34;    // back and forward
    double box = 72;       // their hit boxes
    double playFrame = 80;
    double playSymbol = 48;
    double rowHeight = 84; // the transport row
    double rowTop = 14;
    double titleTop = 14;
    double barTop = 34;

    static ControlsMetrics of(double width, bool wide, bool docked, bool folded, bool duo, bool art);

    bool operator==(const ControlsMetrics &) const = default;
};
