#pragma once
// The desktop's now-playing surface: an MPRIS 2 service (root and Player interfaces at
// /org/mpris/MediaPlayer2) that shows what publish() hands it and turns the desktop's remote commands
// into signals. GUI thread.
#include "Playback/MprisState.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

class MprisPlayerAdaptor;

class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr int seekedSlackMs = 1000; // a position this far from the expected one is a jump

    // Takes org.mpris.MediaPlayer2.<name> on `bus`, or org.mpris.MediaPlayer2.<name>.instance<pid> when
    // another process holds it. Without a bus it still keeps state (nothing is shown).
    // `positionMs` is read whenever the desktop asks for Position; `clockMs` is a monotonic clock.
    MprisService(std::function<qint64()> positionMs, const QString &name = QStringLiteral("quavora"),
                 QDBusConnection bus = QDBusConnection::sessionBus(), std::function<qint64()> clockMs = {},
                 QObject *parent = nullptr);
    ~MprisService() override;

    static constexpr const char *objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char *playerInterface = "org.mpris.MediaPlayer2.Player";

    // The bus name taken; empty when none could be.
    QString busName() const { return busName_; }
    const MprisState &state() const { return state_; }
    qint64 positionMs() const;

    // Shows `state`: PropertiesChanged for what differs; Seeked when the position jumped within one item.
    void publish(const MprisState &state);
    // The player's master volume, 0 to 1 (1 until told): PropertiesChanged when it differs.
    double volume() const { return volume_; }
    void setVolume(double volume);

signals:
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qint64 offsetUs);
    void setPosition(const QString &trackId, qint64 positionUs);
    void loopRequested(const QString &loop);
    void shuffleRequested(bool on);
    // The desktop set Volume (as it sent it: not clamped).
    void volumeRequested(double volume);
    void raise();

private:
    QVariantMap properties(const MprisState &s) const;

    QDBusConnection bus_;
    QString busName_;
    std::function<qint64()> positionMs_;
    std::function<qint64()> clockMs_;
    MprisPlayerAdaptor *player_ = nullptr;
    MprisState state_;
    double volume_ = 1.0;
    bool published_ = false;
    qint64 lastPositionMs_ = 0;
    qint64 lastAtMs_ = 0;
};
