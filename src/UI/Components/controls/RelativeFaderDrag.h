#pragma once
// A fader's drag: the value moves by the finger's travel from where it was when the drag began (one
// track width covers the whole range), clamped to 0...1, and is held at the detent while within 0.025
// of it. The owner passes its value in and takes each new one from changed(). GUI thread.
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class RelativeFaderDrag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    // Below 0: no detent.
    Q_PROPERTY(double detent READ detent WRITE setDetent NOTIFY detentChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(double trackWidth READ trackWidth WRITE setTrackWidth NOTIFY trackWidthChanged)
    Q_PROPERTY(bool caught READ caught NOTIFY caughtChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
public:
    static constexpr double detentReach = 0.025;

    using QObject::QObject;

    double value() const { return value_; }
    void setValue(double v);
    double detent() const { return detent_; }
    void setDetent(double d);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    double trackWidth() const { return trackWidth_; }
    void setTrackWidth(double w);
    bool caught() const { return caught_; }
    bool dragging() const { return start_.has_value(); }

    // Every change of the drag, touch-down included (dx 0): `dx` is the horizontal travel since
    // touch-down. Reports the new value, an unchanged one too; a disabled fader reports nothing.
    Q_INVOKABLE void move(double dx);
    // The finger lifted (or the drag was taken away): the next drag starts from the value then.
    Q_INVOKABLE void release();

signals:
    void changed(double value);
    // The value snapped into the detent.
    void snapped();
    void valueChanged();
    void detentChanged();
    void enabledChanged();
    void trackWidthChanged();
    void caughtChanged();
    void draggingChanged();

private:
    double value_ = 0;
    double detent_ = -1;
    bool enabled_ = true;
    double trackWidth_ = 1;
    std::optional<double> start_;
    bool caught_ = false;
};
