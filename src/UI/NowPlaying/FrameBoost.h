#pragma once
// Keeps frames coming at the display's rate while the now-playing screen follows a finger: running from
// the first accepted drag change until 0.6 s after the last drag ended. A start, or a later stop,
// cancels a pending stop (by generation), so two drags in a row are one run. A desktop offers no
// refresh-rate request: the screen runs a FrameAnimation while `running`. GUI thread.
#include "UI/NowPlaying/NowPlayingDeps.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Delays;

class FrameBoost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int runs READ runs NOTIFY runningChanged)
public:
    explicit FrameBoost(QObject *parent = nullptr); // QML: the installed App's delays
    explicit FrameBoost(const NowPlayingDeps &deps, QObject *parent = nullptr);

    bool running() const { return running_; }
    // How many times it went from idle to running.
    int runs() const { return runs_; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop(int afterMs = 600);

signals:
    void runningChanged();

private:
    Delays &delays_;
    bool running_ = false;
    int runs_ = 0;
    quint64 stopGen_ = 0;
};
