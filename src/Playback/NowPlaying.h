#pragma once
// The lock-screen bridge: publishes the current item, with its mix and cover, to the desktop's media
// controls (MPRIS) and answers their commands by driving the player or, while a station is set, the web
// radio. Also the mix actions of the car display, intents and the previous-track button. GUI thread.
#include "Playback/MprisService.h"
#include "Playback/NowPlayingSource.h"

#include <QDBusConnection>
#include <QObject>
#include <QThreadPool>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class ArtLoader;
class PlaybackManager;
class PlexClient;
class Settings;
class WebRadio;

class NowPlaying : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString name = QStringLiteral("quavora"); // org.mpris.MediaPlayer2.<name>
        QDBusConnection bus = QDBusConnection::sessionBus();
        ArtLoader *art = nullptr;        // null: the shared loader
        QString artDir;                  // empty: Caches/"art-mpris"
        std::function<qint64()> clockMs; // empty: a monotonic clock
    };
    static constexpr int artPx = 600;

    // The program's bridge over the player, the media-server facade, the web radio and the settings.
    NowPlaying(PlaybackManager *pm, PlexClient *plex, WebRadio *radio, Settings *settings);
    NowPlaying(std::unique_ptr<NowPlayingSource> source, Settings *settings, Options options);
    ~NowPlaying() override;

    // Rebuilds what the media controls show; nothing while a station is set (the radio shows its own).
    void publish();
    // The text after the artist while stems play: none for the full mix or without stems.
    std::optional<QString> mixLabel() const;
    // Applies the next mix preset.
    void cycleMix();
    // Switches the vocals off, or back on.
    void toggleVocals();

    // Where the web radio publishes its own information.
    MprisService *center() const { return center_; }
    int publishes() const { return publishes_; }

    // The label for a song whose source is stems (or not), whose mix is `preset`.
    static std::optional<QString> label(bool stems, const std::optional<NowPlayingSource::Preset> &preset,
                                        bool acapella);

signals:
    // The desktop asked to show the window.
    void raiseRequested();

private:
    void wireCommands();
    void seekTo(qint64 positionMs);
    QCoro::Task<> loadArt(QUrl url, std::optional<QString> thumb);

    std::unique_ptr<NowPlayingSource> src_;
    Settings *settings_;
    MprisService *center_;
    ArtLoader *art_;
    QString artDir_;
    QThreadPool artWriter_; // one thread: cover files are written in order
    std::optional<QString> artKey_;
    QString artFile_; // file:// address of artKey_'s cover; empty while loading or without one
    int publishes_ = 0;
};
