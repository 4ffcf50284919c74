#pragma once
// Where the now-playing screen puts its panel and controls for a content size: wide (side by side)
// or tall (stacked), the width of the controls and the screen's paddings. Any thread (pure).
#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

struct NowPlayingLayout {
    Q_GADGET
    QML_VALUE_TYPE(nowPlayingLayout)
    Q_PROPERTY(bool wide MEMBER wide)
    Q_PROPERTY(double column MEMBER column)
    Q_PROPERTY(double controlsMax MEMBER controlsMax)
    Q_PROPERTY(double panelMaxHeight MEMBER panelMaxHeight)
    Q_PROPERTY(double topPad MEMBER topPad)
    Q_PROPERTY(double bottomPad MEMBER bottomPad)
public:
    bool wide = false;
    double column = 0;         // wide: the controls column's width
    double controlsMax = 0;    // tall: the controls' largest width
    double panelMaxHeight = 0; // wide: the panel's largest height; 0 means unlimited
    double topPad = 0;
    double bottomPad = 0;

    // `artBox` is the art panel's last measured size in the tall layout, `ctlH` the controls column's
    // last height in the wide one; `art` is whether the art panel shows.
    static NowPlayingLayout of(double w, double h, bool docked, bool duo, bool folded, QSizeF artBox, double ctlH,
                               bool art = true);

    bool operator==(const NowPlayingLayout &) const = default;
};
