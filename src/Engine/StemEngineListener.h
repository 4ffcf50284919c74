#pragma once
// What the stem engine tells its owner. The engine holds it weakly and calls it on the GUI thread only.
#include <QString>
#include <QtGlobal>

class StemEngineListener {
public:
    virtual ~StemEngineListener() = default;
    // The engine's published playing or buffering flag changed.
    virtual void onEngineState() = 0;
    // The output now presents the session with this token; the one before stopped `endedMs` into its
    // track (-1 when unknown).
    virtual void onTransition(qint64 token, qint64 endedMs) = 0;
    // The session with this token played to its end, `endedMs` into its track, and nothing followed.
    virtual void onEnded(qint64 token, qint64 endedMs) = 0;
    // Playback of this token failed; the message is for the listener's user.
    virtual void onError(qint64 token, const QString &message) = 0;
};
