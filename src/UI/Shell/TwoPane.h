#pragma once
// The two-pane rule: a reported division region cuts where it lies; otherwise a phone window of at
// least 700 x 500 splits side by side on the screen's middle, one of at least 500 x 700 is cut top and
// bottom (unfolded, one pane). Desktops report no regions; the window stands for the screen.
// cut(): any thread; the QML side: GUI thread.
#include "UI/Shell/PaneCut.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <optional>

class TwoPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum class Idiom { Phone, Pad };
    static constexpr double gapWidth = 24;
    static constexpr double minPane = 200;

    using QObject::QObject;

    // `x`: the container's left edge in screen coordinates; `regions`: division regions in the
    // container's coordinates.
    static std::optional<PaneCut> cut(QSizeF size, double screenWidth, double x, Idiom idiom,
                                      const QList<QRectF> &regions);
    // Phone unless QUAVORA_IDIOM=pad.
    static Idiom idiom();
    // Regions a test pretends the system reports; none on a desktop.
    static void setRegions(const QList<QRectF> &regions);

    // For QML: 0 no cut, 1 top and bottom, 2 side by side.
    Q_INVOKABLE int kind(double width, double height, double x, double screenWidth) const;
    // The cut, or a cut of all zeros when there is none.
    Q_INVOKABLE PaneCut cutFor(double width, double height, double x, double screenWidth) const;
};
