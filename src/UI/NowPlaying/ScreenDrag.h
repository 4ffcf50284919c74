#pragma once
// The full-screen now-playing screen's drag: pulled down from its top band (or by the grabber or the
// compact header) it follows the finger in `y` and is dismissed when let go past 120 pt or flung past
// 300 pt (predicted end = dy + vy x 0.5 s); swiped up it opens the queue. Docked it never moves. Only
// `y` changes while the finger moves, and only when it differs. GUI thread.
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class FrameBoost;

class ScreenDrag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/NowPlaying/FrameBoost.h")
    Q_PROPERTY(double y READ y NOTIFY yChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(bool docked MEMBER docked_)
    Q_PROPERTY(bool folded MEMBER folded_)
    Q_PROPERTY(int panel MEMBER panel_)
    Q_PROPERTY(double screenH MEMBER screenH_)
    Q_PROPERTY(QRectF artFrame MEMBER artFrame_)
    Q_PROPERTY(bool swipeUpQueue MEMBER swipeUpQueue_)
    Q_PROPERTY(FrameBoost *boost MEMBER boost_)
    // How far a finger goes before the drag takes it: a press that moves less is a tap on what lies
    // under it.
    Q_PROPERTY(double minimumDistance READ minimum CONSTANT)
public:
    enum Outcome { Rest, Dismiss, OpenQueue };
    Q_ENUM(Outcome)
    static constexpr double minimumDistance = 20;
    static constexpr double predictSeconds = 0.5;

    using QObject::QObject;

    double y() const { return y_; }
    static double minimum() { return minimumDistance; }
    bool dragging() const { return dragging_; }

    // Whether a drag from `start` (screen coordinates) pulls the screen down from its top.
    Q_INVOKABLE bool fromTop(QPointF start, bool header) const;
    // The finger moved to translation (dx, dy) from `start`; nothing until it went 20 pt.
    Q_INVOKABLE void change(QPointF start, double dx, double dy, bool header);
    // The finger lifted with vertical velocity vy (pt/s); what the screen does next. `y` goes back to
    // 0 unless the screen is dismissed.
    Q_INVOKABLE int end(QPointF start, double dx, double dy, double vy, bool header);

signals:
    void yChanged();
    void draggingChanged();

private:
    void setY(double y);
    void setDragging(bool on);

    double y_ = 0;
    bool dragging_ = false;
    bool docked_ = false;
    bool folded_ = false;
    int panel_ = 0;
    double screenH_ = 0;
    QRectF artFrame_;
    bool swipeUpQueue_ = true;
    FrameBoost *boost_ = nullptr;
};
