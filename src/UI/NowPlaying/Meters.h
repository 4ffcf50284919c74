#pragma once
// The stem meters' ballistics: a meter jumps up at once and falls back with a 0.13 s exponential
// release measured in real time, so the fall looks the same at any refresh rate. GUI thread.
#include <QList>
#include <QtGlobal>
#include <functional>
#include <vector>

class Meters {
public:
    // Uptime in nanoseconds.
    using Clock = std::function<qint64()>;
    // Fills the list with the levels heard now (at most its size); false when nothing is heard.
    using Levels = std::function<bool(std::vector<float> &)>;

    static constexpr int maxStems = 8;
    static constexpr float releaseSeconds = 0.13f;
    // Below the meters' 48 dB scale: a meter that falls this low shows 0 and is at rest.
    static constexpr float restLevel = 0.004f;

    // `clock` defaults to the engine's uptime clock.
    explicit Meters(Clock clock = {});

    // Advances to now and answers one shown level per stem (`count` of them). Without levels (none
    // given, or none heard) every meter decays; a different count starts every meter from 0.
    const QList<float> &step(const Levels &levels, int count);
    const QList<float> &shown() const { return shown_; }
    // Every meter shows 0.
    bool atRest() const;

private:
    Clock clock_;
    std::vector<float> raw_;
    QList<float> shown_;
    qint64 last_ = 0;
};
