#pragma once
// The progress bar's one gesture: a drag that goes sideways first scrubs and seeks once on release; one
// that goes up or down first sets the master level (252 pt span the range); a tap, or a drag that
// stays within 8 pt, seeks where the finger lifts. GUI thread.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class AxisLockDrag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double barWidth READ barWidth WRITE setBarWidth NOTIFY barWidthChanged)
    Q_PROPERTY(qint64 durationMs MEMBER durationMs_)
    Q_PROPERTY(int axis READ axis NOTIFY axisChanged)
    Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY scrubChanged)
    Q_PROPERTY(double scrub READ scrub NOTIFY scrubChanged)
public:
    enum Axis { None, Horizontal, Vertical };
    Q_ENUM(Axis)
    static constexpr double lockDistance = 8;

    using QObject::QObject;

    double barWidth() const { return barWidth_; }
    void setBarWidth(double w);
    int axis() const { return axis_; }
    bool scrubbing() const { return scrub_ >= 0; }
    double scrub() const { return scrub_ < 0 ? 0 : scrub_; }

    // Translation from the press (dx, dy), the finger at x in the bar, the master level now.
    Q_INVOKABLE void change(double dx, double dy, double x, double master);
    // The finger lifted at x.
    Q_INVOKABLE void end(double x);
    // The system took the touch away (a gesture elsewhere, the window lost the pointer): no seek.
    Q_INVOKABLE void cancel();

signals:
    void barWidthChanged();
    void axisChanged();
    void scrubChanged();
    void setMaster(double level);
    void seek(qint64 ms);
    void haptic(); // a light tap: an axis locked, or the level reached 0 or 1

private:
    void setAxis(int a);
    void setScrub(double s);
    qint64 at(double fraction) const;

    double barWidth_ = 1;
    qint64 durationMs_ = 0;
    int axis_ = None;
    double scrub_ = -1; // none while not scrubbing
    double startVol_ = 0;
    int lastStep_ = 0;
};
