#pragma once
// The audio session: the category the player asks for, the outputs of the current route and route
// changes (a change of the default output), from the sound server when one answers, else from Qt. GUI thread.
// On Linux the sound server needs no category, so configuring only records the wish.
#include "Platform/AudioPort.h"

#include <QList>
#include <QObject>
#include <memory>
#include <optional>

class QMediaDevices;
class SoundServer;

class AudioSession : public QObject {
    Q_OBJECT
public:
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

    // Replaces what the sound server says (tests): the first output is the default; nullopt follows the
    // sound server again. Announces a route change when the default output changes, unless `announce` is
    // false (a change the system did not report, picked up only by the next explicit read).
    void injectOutputs(std::optional<QList<AudioPort>> outputs, bool announce = true);

signals:
    // The default output changed (a device plugged in or out, or chosen in the sound settings).
    void routeChanged();
    // The session was activated or released.
    void activeChanged(bool active);

private:
    void watchSystem();
    void recheck(bool announce = true);
    QList<AudioPort> systemOutputs() const;

    bool configured_ = false;
    bool active_ = false;
    std::unique_ptr<SoundServer> server_; // preferred: it reports default-output changes
    QMediaDevices *devices_ = nullptr;    // otherwise Qt's view of the outputs
    std::optional<QList<AudioPort>> injected_;
    QByteArray lastDefault_;
    QString lastDefaultName_;
};
