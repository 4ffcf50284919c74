#pragma once
// The one clock every `PlayingBars` reads: a timer of 20 ticks a second that runs only while a visible bar
// is playing, and the bars' phase. Nothing playing: no timer, so no frames. 20, not 30: each tick is a
// frame of the whole window's scene graph, and at 30 the bars alone cost a list page a tenth of a core.
// GUI thread.
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class BarsClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int ticks READ ticks NOTIFY phaseChanged)
public:
    static constexpr int intervalMs = 50; // 20 Hz
    static constexpr double periodSec = 1.1;

    explicit BarsClock(QObject *parent = nullptr);

    // The phase at a time: seconds since 2001-01-01 00:00 UTC x 2 pi / 1.1, reduced to one period.
    static double phaseAt(qint64 msSinceEpoch);
    // A bar's height as a fraction: moving with the phase while playing, else 0.3, 0.45, 0.6.
    Q_INVOKABLE static double level(int bar, double phase, bool playing);

    // A bar asks for the clock while it is visible and playing; a destroyed bar lets go by itself.
    Q_INVOKABLE void hold(QObject *bar, bool on);

    double phase() const { return phase_; }
    bool running() const { return timer_.isActive(); }
    int ticks() const { return ticks_; }
    int holders() const { return int(holders_.size()); }

signals:
    void phaseChanged();
    void runningChanged();

private:
    void tick();
    void follow();

    QTimer timer_;
    QSet<QObject *> holders_;
    double phase_ = 0;
    int ticks_ = 0;
};
