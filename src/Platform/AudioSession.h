#pragma once
// The audio session: the category the player asks for, the outputs of the current route, route changes
// (a change of the default output), interruptions and the loss and return of the sound server, from the
// sound server when one answers, else from Qt. GUI thread.
// On Linux the sound server needs no category, so configuring only records the wish.
#include "Platform/AudioPort.h"
#include "Platform/Interruption.h"

#include <QList>
#include <QObject>
#include <memory>
#include <optional>

class InterruptionSource;
class QMediaDevices;
class SoundServer;

class AudioSession : public QObject {
    Q_OBJECT
public:
    // Route-change reasons.
    static constexpr int newDeviceAvailable = 1;
    static constexpr int oldDeviceUnavailable = 2; // the output in use left

    // The process's session, following the sound server.
    static AudioSession &shared();
    // A session that follows nothing until outputs are injected (tests).
    AudioSession();
    // A session that follows the given sound server only (tests with a private server).
    explicit AudioSession(std::unique_ptr<SoundServer> server);
    ~AudioSession() override;

    // Playback category, long-form route sharing. Never fails on this platform.
    void configureForPlayback();
    bool configured() const { return configured_; }

    // The player holds the session from its first play until it stops. The sound server needs no
    // claim, so this only records it; activation fails only when `refuseActivation` holds a reason (tests).
    bool setActive(bool on, QString *error = nullptr);
    bool active() const { return active_; }
    std::optional<QString> refuseActivation;

    // Every output the sound server offers, the default one first.
    QList<AudioPort> outputs() const;
    // The outputs of the current route: the default output, or none.
    QList<AudioPort> currentRoute() const;
    // Whether sound has somewhere to go: false when the sound server (or the injected list) offers no
    // output, or the server that answered is gone. Without any sound server the engine's null output
    // keeps time, which counts.
    bool outputAvailable() const;

    // Interruptions come from `source` (the machine's sleep for the process's session; tests their own),
    // and from the sound server followed, whose role policy may cork our streams for another one.
    void setInterruptions(std::unique_ptr<InterruptionSource> source);

    // Makes an output the sound server's default (the system's own choice, which playback and the
    // equaliser follow as a route change). False when no sound server takes the request.
    bool setDefaultOutput(const QByteArray &id);

    // Replaces what the sound server says (tests): the first output is the default; nullopt follows the
    // sound server again. Announces a route change when the default output changes, unless `announce` is
    // false (a change the system did not report, picked up only by the next explicit read).
    void injectOutputs(std::optional<QList<AudioPort>> outputs, bool announce = true);

signals:
    // The list of outputs may have changed (any news from the sound server).
    void outputsChanged();
    // The default output changed (a device plugged in or out, or chosen in the sound settings):
    // `reason` is oldDeviceUnavailable when the output in use is no longer offered, else newDeviceAvailable.
    // The sound server going away is no route change: mediaServicesReset follows its return.
    void routeChanged(int reason);
    // Playback was interrupted, or an interruption ended.
    void interrupted(const Interruption &interruption);
    // The sound server that answered went away: streams on it are dead, but no route changed.
    void mediaServicesLost();
    // The sound server was lost and answers again: whatever played through it is gone.
    void mediaServicesReset();
    // The session was activated or released.
    void activeChanged(bool active);

private:
    void watchSystem();
    void recheck(bool announce = true);
    void serverChanged();
    QList<AudioPort> systemOutputs() const;

    bool configured_ = false;
    bool active_ = false;
    std::unique_ptr<SoundServer> server_; // preferred: it reports default-output changes
    QMediaDevices *devices_ = nullptr;    // otherwise Qt's view of the outputs
    std::optional<QList<AudioPort>> injected_;
    std::unique_ptr<InterruptionSource> interruptions_;
    bool serverUp_ = false;   // the sound server answered and still does
    bool serverLost_ = false; // it answered once and went away
    bool corked_ = false;     // the server's role policy holds our streams quiet
    QByteArray lastDefault_;
    QString lastDefaultName_;
};
