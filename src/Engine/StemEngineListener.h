#pragma once
// What the stem engine tells its owner. The engine holds it weakly and calls it on the GUI thread only.
#include <QString>
#include <QtGlobal>

class StemEngineListener {
public:
    virtual ~StemEngineListener() = default;
    // The engine's published playing or buffering flag changed.
    virtual void onEngineState() = 0;
    // The output now presents the session with this token.
    virtual void onTransition(qint64 token) = 0;
    // The session with this token played to its end and nothing followed.
    virtual void onEnded(qint64 token) = 0;
    // Playback of this token failed; the message is for the listener's user.
    virtual void onError(qint64 token, const QString &message) = 0;
};
