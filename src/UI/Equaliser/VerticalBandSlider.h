#pragma once
// One graphic band's vertical fader: a thin track, a fill from the centre to a round knob, on a value
// from -1 (bottom) to +1 (top). Controlled: it shows `value` and reports each drag change (moved) and
// a double click (moved(0)); `ticked` asks for a selection haptic. GUI thread.
#include "UI/Equaliser/BandDrag.h"

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class VerticalBandSlider : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QColor accent MEMBER accent_ WRITE setAccent NOTIFY colorsChanged)
    Q_PROPERTY(QColor track MEMBER track_ WRITE setTrack NOTIFY colorsChanged)
    Q_PROPERTY(QColor tick MEMBER tick_ WRITE setTick NOTIFY colorsChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
public:
    static constexpr double sliderWidth = 32;

    explicit VerticalBandSlider(QQuickItem *parent = nullptr);

    double value() const { return value_; }
    void setValue(double v);
    void setAccent(const QColor &c);
    void setTrack(const QColor &c);
    void setTick(const QColor &c);
    bool dragging() const { return dragging_; }
    // The knob centre's y now.
    Q_INVOKABLE double knobY() const { return BandDrag::knobY(float(value_), height()); }

    void paint(QPainter *painter) override;

signals:
    void valueChanged();
    void colorsChanged();
    void draggingChanged();
    void moved(double value);
    void ticked();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseUngrabEvent() override;

private:
    void setDragging(bool on);
    // The track, fill, centre tick and knob, without their shadow.
    void draw(QPainter *p) const;

    double value_ = 0;
    QColor accent_ = QColor(0xFA2D48), track_ = QColor(120, 120, 128, 92), tick_ = Qt::gray;
    BandDrag drag_;
    QPointF press_;
    bool pressed_ = false, dragging_ = false;
};
