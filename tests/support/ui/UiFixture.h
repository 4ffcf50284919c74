#pragma once
// The screens' services over fakes, for Qt Quick tests, the shot tool and the demo: settings in a
// temp dir, a fake player, artwork from memory, and the installed App. QML reaches it as `Fixture`.
// GUI thread.
#include "Core/TaskGroup.h"
#include "Platform/AudioSession.h"
#include "Playback/Lyrics.h"
#include "UI/Components/services/ClipboardPort.h"
#include "support/FakeArtImages.h"
#include "support/FakeLibraryFacts.h"
#include "support/FakePeer.h"
#include "support/FakePlayer.h"
#include "support/TestUtil.h"
#include "support/ui/FakeDownloads.h"
#include "support/ui/FakeLibrary.h"
#include "support/ui/FakeRadio.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <memory>

class AlbumGridModel;
class EqController;
class App;
class FakePeer;
class FakePlex;
class FakePlexAccount;
class FakeStemServer;
class Http;
class PlexClient;
class StemPlaylists;
class StemServer;
class TrackListModel;
class QQmlEngine;
class QQuickItem;
class Settings;

class UiFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(int warnings READ warnings NOTIFY warningsChanged)
    Q_PROPERTY(QStringList warningTexts READ warningTexts NOTIFY warningsChanged)
    Q_PROPERTY(QString dir READ dir CONSTANT)
    // The ceiling of a wait for something due to happen: it only bounds a hang.
    Q_PROPERTY(int hangMs READ hangMs CONSTANT)
public:
    // `settingsDir` empty: a temp dir of its own.
    explicit UiFixture(const QString &settingsDir = {}, QObject *parent = nullptr);
    ~UiFixture() override;

    // Registers `Fixture` and the import path, and counts QML warnings from now on.
    void attach(QQmlEngine *engine);

    Settings *settings() const { return settings_.get(); }
    FakePlayer &player() { return player_; }
    FakeArtImages &images() { return images_; }
    FakeLibraryFacts &facts() { return facts_; }
    FakeLibrary &library() { return library_; }
    FakeRadio &radio() { return radio_; }
    FakeDownloads &downloads() { return downloads_; }
    int warnings() const { return int(warnings_.size()); }
    QStringList warningTexts() const { return warnings_; }
    QString dir() const { return dir_; }
    int hangMs() const { return testutil::kHangMs; }

    // Artwork of a thumb at every size, a plain colour: "cached" in memory, "load" after `delayMs`, or
    // "fail" (the load answers no image).
    Q_INVOKABLE void putArt(const QString &thumb, const QColor &color, const QString &mode, int delayMs = 0);
    Q_INVOKABLE int artLoads() const { return images_.loads; }
    Q_INVOKABLE void setPlaying(bool on) { player_.setPlayWhenReady(on); }
    Q_INVOKABLE void setStemIndex(bool empty, const QStringList &withStems = {});
    Q_INVOKABLE void setStemState(const QString &key, const QString &state);
    Q_INVOKABLE void setProgress(const QString &key, double progress); // below 0: none
    Q_INVOKABLE void setDone(const QString &key, bool done) { facts_.setDone(key, done); }
    // A list with a song in each state a row shows, and albums for a grid; both owned by the fixture.
    Q_INVOKABLE TrackListModel *demoSongs(bool showArt);
    // Actions for a row's menu, counting their runs; owned by the fixture.
    Q_INVOKABLE QObject *actionsModel(const QStringList &titles);
    Q_INVOKABLE AlbumGridModel *demoAlbums(int columns, int count = 12);
    Q_INVOKABLE void setCurrent(const QString &key, const QString &thumb = {}) { player_.setCurrent(key, thumb); }
    Q_INVOKABLE void report(const QString &text) { player_.report(text); }
    // The mixer's song: `source` "Stems" or "Original", its stems, one muted and one soloed stem (or
    // none) and the levels the engine would hear.
    Q_INVOKABLE void setSong(const QString &source, const QStringList &stems, const QString &muted = {},
                             const QString &solo = {}, const QList<double> &levels = {});
    Q_INVOKABLE QStringList playerCalls() const { return player_.calls; }
    // How many times a list started playing songs through the library (a row's tap).
    Q_INVOKABLE int plays() const { return int(library_.played.size()); }
    // How many requests of a kind ("artists", "albums", "genreAlbums", "playlists", "search", ...) the
    // library was asked, and how many times the downloads were refreshed.
    Q_INVOKABLE int asks(const QString &what) const { return library_.count(what); }
    Q_INVOKABLE int downloadRefreshes() const { return downloads_.refreshes; }
    Q_INVOKABLE void setTabLayout(const QString &text);
    Q_INVOKABLE void setTheme(const QString &theme, const QString &accent = QStringLiteral("Music"));
    Q_INVOKABLE void setSources(bool on) { sources_ = on; }
    Q_INVOKABLE void clearWarnings();
    // Files for the photo flow.
    Q_INVOKABLE QUrl writePng(const QString &name);
    // A plain photo of the given size, for the cropper.
    Q_INVOKABLE QImage photo(int width, int height) const;
    Q_INVOKABLE QUrl writeText(const QString &name);
    // Actions for sheets and menus, counting their runs.
    Q_INVOKABLE void showActions(const QString &title, const QStringList &titles);
    Q_INVOKABLE int runs() const { return runs_; }
    // The titles of the action sheet on show (or last shown).
    Q_INVOKABLE QStringList shownActions() const;
    Q_INVOKABLE void showConfirm(const QString &title, const QString &button, bool destructive);
    Q_INVOKABLE void showPrompt(const QString &title, const QString &initial);
    // An action sheet whose one entry asks for a name, as "New Playlist from Queue" does.
    Q_INVOKABLE void showActionAskingName(const QString &entry, const QString &promptTitle);
    Q_INVOKABLE QStringList prompted() const { return prompted_; }
    Q_INVOKABLE void pickPhoto();
    Q_INVOKABLE void showAddToPlaylist(const QString &title);
    // The settings pages' world: "filled" (a ready Plex server with two libraries, an online stem
    // server), "servers" (servers in each state), "offline" (a stem server that refuses). Each starts
    // the fakes it needs on loopback; the account service is always a fake.
    Q_INVOKABLE void settingsScene(const QString &state);
    Q_INVOKABLE QStringList openedUrls() const;
    PlexClient *plex() const { return plex_.get(); }
    StemServer *stems() const { return stems_.get(); }
    // The now-playing values of the fake player: any of "title", "artist", "artistKey", "durationMs",
    // "positionMs", "master", "buffering", "shuffle", "repeat", "speed", "badge", "routeSymbol",
    // "routeText", "bars" (a list), "playing", "karaoke".
    Q_INVOKABLE void setNowPlaying(const QVariantMap &values);
    Q_INVOKABLE void clearPlayerCalls() { player_.clearCalls(); }
    // The play queue: `count` songs (named like a real library's, with artwork keys "q<uid>"), the
    // item at `index` current (-1: none).
    Q_INVOKABLE void setQueue(int count, int index);
    Q_INVOKABLE void removeFromQueue(int position) { player_.removeAt(position); }
    // The lyrics every song gets: "synced", "plain", "instrumental", "none", or "wait" (never answers).
    Q_INVOKABLE void setLyrics(const QString &kind) { lyricsKind_ = kind; }
    // Counts every change of position or size of `item` and the items under it from now on.
    Q_INVOKABLE void watchGeometry(QQuickItem *item);
    Q_INVOKABLE int geometryChanges() const { return int(geometryChanged_.size()); }
    // The object names (or class names) of the items that changed, in order.
    Q_INVOKABLE QStringList geometryChanged() const { return geometryChanged_; }
    // The library behind the screens: "filled" (the demo library, answering at once), "loading" (never
    // answers), "error" (every request fails), "empty", or "none" (no server at all).
    Q_INVOKABLE void setLibrary(const QString &mode);
    // The date and time the screens read ("2026-12-13T10:00:00", local); empty: the wall clock.
    Q_INVOKABLE void setNow(const QString &iso);
    // How many of the library's albums were recently played (12 at first).
    Q_INVOKABLE void setRecentPlays(int count);
    // The offline downloads: "empty", "rings" (groups downloading, one with a failure, loose songs),
    // "loose" (only songs no group lists) or "queue" (records in every state).
    Q_INVOKABLE void setDownloads(const QString &mode);
    // `count` stored stations; the one at `onAir` set on the radio (-1: none), playing or paused.
    Q_INVOKABLE void setStations(int count, int onAir = -1, bool playing = true);
    // A live stream on 127.0.0.1 (its address), how often it was asked for, and the bytes the radio got.
    Q_INVOKABLE QString serveStream();
    Q_INVOKABLE int streamRequests() const { return stream_ ? stream_->count(QStringLiteral("/live.mp3")) : 0; }
    Q_INVOKABLE qint64 radioBytes() const { return radio_.received; }
    Q_INVOKABLE QStringList radioCalls() const { return radio_.calls; }
    // A stored value, as the screens' view keys are kept.
    Q_INVOKABLE void store(const QString &key, const QVariant &value);
    // The menus' and the add-to-playlist sheet's services: a fake Plex server with these playlists (each
    // holding as many songs as its place in the list), answering additions after `delayMs`; stem playlists.
    Q_INVOKABLE void servePlex(const QStringList &playlists, int delayMs = 0);
    Q_INVOKABLE void addStemPlaylist(const QString &title, int songs);
    // Gives the stem playlist titled `title` a photo of its own, stored as a chosen photo is (a cover
    // file read back through the artwork loader); `photosPending` counts those not stored yet.
    Q_INVOKABLE void setStemPhoto(const QString &title, const QColor &color);
    Q_INVOKABLE int photosPending() const { return photosPending_; }
    // The sheet for `count` songs of the served library (or made-up ones), from `title`.
    Q_INVOKABLE void showAddToPlaylistSongs(int count, const QString &title = {});
    StemPlaylists *stemPlaylists() const { return lists_.get(); }
    // The equaliser: a controller over "eq.json" in the fixture's folder, first holding Flat and
    // "Small Speaker Tune" (the default: bands, and the filters "f1" peak, "f2" low shelf, "f3" right peak).
    EqController *eq() const { return eq_.get(); }
    Q_INVOKABLE void setEqEnabled(bool on);
    Q_INVOKABLE double eqGain(int band) const;
    Q_INVOKABLE int eqFilterCount() const;
    Q_INVOKABLE double eqFilterFreq(int i) const;
    Q_INVOKABLE double eqFilterGain(int i) const;
    // Writes of "eq.json" so far, after the pending one (if any) is done.
    Q_INVOKABLE int eqWrites();
    // A change of the equalizer waits to be written.
    Q_INVOKABLE bool eqSavePending() const;
    // Fills the program's log with lines up to about `bytes` (info lines of the usual form).
    Q_INVOKABLE void fillLog(int bytes);
    Q_INVOKABLE void setClipboard(const QString &text) {
        clipboard_.held = text.isNull() ? std::nullopt : std::optional(text);
    }
    Q_INVOKABLE QString clipboard() const { return clipboard_.held.value_or(QString()); }

signals:
    void warningsChanged();

private:
    void startEq();
    QCoro::Task<std::optional<Lyrics>> lyricsFor(QString kind);
    static void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);
    class Overlays *overlays() const;

    struct Clipboard : ClipboardPort {
        std::optional<QString> held;
        std::optional<QString> text() const override { return held; }
        void setText(const QString &t) override { held = t; }
    };

    QTemporaryDir temp_;
    QString dir_;
    std::unique_ptr<Settings> settings_;
    FakePlayer player_;
    FakeArtImages images_;
    FakeLibraryFacts facts_;
    FakeLibrary library_;
    TaskGroup waits_; // the fakes' endless waits, ended with the fixture
    FakeRadio radio_;
    std::unique_ptr<FakePeer> stream_;
    FakeDownloads downloads_;
    AudioSession audio_; // two injected outputs: the speakers (in use) and a USB DAC
    std::unique_ptr<Http> http_;
    std::unique_ptr<PlexClient> plex_;
    std::unique_ptr<StemServer> stems_;
    std::unique_ptr<FakePeer> accountPeer_, plexPeer_;
    std::unique_ptr<FakePlexAccount> account_;
    std::unique_ptr<FakePlex> fakePlex_;
    std::unique_ptr<FakeStemServer> stemFake_;
    QStringList opened_;
    std::unique_ptr<StemPlaylists> lists_;
    std::unique_ptr<ArtLoader> covers_; // reads the stem playlists' own covers
    int photosPending_ = 0;
    QTemporaryDir eqDir_;
    std::unique_ptr<EqController> eq_;
    Clipboard clipboard_;
    std::unique_ptr<App> app_;
    QStringList warnings_;
    bool sources_ = false;
    QDateTime now_;
    int recentPlays_ = 12;
    QString lyricsKind_ = QStringLiteral("none");
    int runs_ = 0;
    QStringList geometryChanged_;
    QStringList prompted_;
};
