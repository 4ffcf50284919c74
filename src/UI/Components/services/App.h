#pragma once
// The screens' composition root: each service and port the screens use, as constant pointers. The
// program (or a test) builds one and installs it before QML asks for the singleton. GUI thread.
#include "Core/Settings.h"
#include "Playback/Lyrics.h"
#include "UI/Components/services/LibraryCalls.h"
#include "UI/Components/services/PlayerPort.h"
#include "UI/Components/theme/ArtHue.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <utility>

class ArtImages;
class AudioSession;
class ClipboardPort;
class EqController;
struct AudioPort;
class Delays;
class LibraryFacts;
class MediaCache;
class PlaybackManager;
class PlexClient;
class QJSEngine;
class QQmlEngine;
class RadioPort;
class DownloadsPort;
class StemPlaylists;
class StemServer;

class App : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Settings *settings READ settings CONSTANT)
    Q_PROPERTY(PlayerPort *player READ player CONSTANT)
public:
    struct Services {
        Settings *settings = nullptr;
        PlayerPort *player = nullptr;
        RadioPort *radio = nullptr;         // the internet radio player; the web radio screen plays nothing when null
        DownloadsPort *downloads = nullptr; // the downloads screens show nothing when null
        ArtImages *images = nullptr;
        LibraryFacts *facts = nullptr; // nothing known when null
        ArtUrl artUrl;
        Delays *delays = nullptr;                             // the real timers when null
        std::function<bool()> hasSources;                     // whether a media server is configured
        AudioSession *audio = nullptr;                        // the outputs menu has nothing when null
        std::function<bool(const AudioPort &)> builtInOutput; // the machine's own speakers
        // The settings pages and the menus; what is null is not offered.
        PlexClient *plex = nullptr;
        StemServer *stems = nullptr;
        StemPlaylists *stemPlaylists = nullptr;
        PlaybackManager *playback = nullptr; // the backup's song mixes; no backup when null
        MediaCache *cache = nullptr;         // the storage page's sizes and clearing
        std::function<qint64()> cachedBytes;
        std::function<std::pair<bool, QString>()> eq;      // switched on, and the active profile's name
        std::function<void()> crossfadeChanged;            // after the crossfade settings were written
        std::function<void(int)> setKaraokeSoftDb;         // stores the level and applies it when singing softly
        std::function<quint32(const QString &)> stemColor; // 0xRRGGBB of a stem name
        std::function<void(const QUrl &)> openUrl;         // the system browser when empty
        LibraryCalls library;                              // the library screens' requests
        EqController *equaliser = nullptr;                 // the equaliser screens' controller
        ClipboardPort *clipboard = nullptr;                // the system clipboard when null
        // A song's lyrics, or none when nothing was found; the lyrics panel finds none when empty.
        std::function<QCoro::Task<std::optional<Lyrics>>(Track)> lyrics;
        std::function<QDateTime()> now; // the wall clock when empty (shots fix the date)
    };

    explicit App(Services services, QObject *parent = nullptr);
    ~App() override;

    // The installed instance, handed to QML (never owned by the engine).
    static App *create(QQmlEngine *, QJSEngine *);
    static App *instance();

    Settings *settings() const { return s_.settings; }
    PlayerPort *player() const { return s_.player; }
    RadioPort *radio() const { return s_.radio; }
    DownloadsPort *downloads() const { return s_.downloads; }
    ArtImages *images() const { return s_.images; }
    LibraryFacts *facts() const;
    AudioSession *audio() const { return s_.audio; }
    PlexClient *plex() const { return s_.plex; }
    StemServer *stems() const { return s_.stems; }
    EqController *equaliser() const { return s_.equaliser; }
    // The installed clipboard, else the system's.
    ClipboardPort &clipboard() const;
    const Services &services() const { return s_; }
    StemPlaylists *stemPlaylists() const { return s_.stemPlaylists; }
    PlaybackManager *playback() const { return s_.playback; }
    MediaCache *cache() const { return s_.cache; }
    const std::function<bool(const AudioPort &)> &builtInOutput() const { return s_.builtInOutput; }
    const ArtUrl &artUrl() const { return s_.artUrl; }
    const LibraryCalls &library() const { return s_.library; }
    // The installed clock, else the wall clock.
    std::function<QDateTime()> clock() const;
    Delays &delays() const;
    // The installed App's delays; the real timers when none is installed.
    static Delays &timers();
    // At least one configured media server with a sign-in.
    Q_INVOKABLE bool hasSources() const { return s_.hasSources && s_.hasSources(); }

private:
    Services s_;
    std::unique_ptr<LibraryFacts> noFacts_;
};
