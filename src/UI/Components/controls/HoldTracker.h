#pragma once
// The press of a transport button: a tap runs the action; a press held 0.5 s within 10 pt runs the
// hold once and swallows the release; moving further first makes it an ordinary press. GUI thread.
#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

class Delays;

class HoldTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool canHold READ canHold WRITE setCanHold NOTIFY canHoldChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)
public:
    static constexpr int holdMs = 500;
    static constexpr double slop = 10;

    explicit HoldTracker(QObject *parent = nullptr); // the App's delays
    explicit HoldTracker(Delays &delays, QObject *parent = nullptr);

    bool canHold() const { return canHold_; }
    void setCanHold(bool on);
    bool pressed() const { return pressed_; }

    Q_INVOKABLE void press(double x, double y);
    Q_INVOKABLE void move(double x, double y);
    // `inside`: the finger lifted over the button.
    Q_INVOKABLE void release(bool inside);
    Q_INVOKABLE void cancel();

signals:
    void tapped();
    void held(); // the hold fired: play the haptic, run the hold
    void canHoldChanged();
    void pressedChanged();

private:
    void setPressed(bool on);

    Delays &delays_;
    bool canHold_ = false;
    bool pressed_ = false;
    bool held_ = false;  // this press fired its hold
    bool moved_ = false; // this press left the 10 pt circle
    quint64 press_ = 0;  // generation of the current press
    QPointF start_;
};
