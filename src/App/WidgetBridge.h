#pragma once
// The app's side of the widgets: turns the player's state into the widget snapshot, writes it (with the
// current song's picture as "art.jpg") to the group directory the widget program follows. Changes are
// written 0.6 s after the last one that altered the snapshot; the remote mix actions write at once, as
// soon as the write before them is done (one snapshot at most waits for the disk).
// GUI thread (the files are written on the bridge's own serial queue).
#include "Core/TaskQueue.h"
#include "Playback/StemSetting.h"
#include "Shared/WidgetSnapshot.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AppGraph;
class PlaybackManager;
class QTimer;
class Settings;

class WidgetBridge : public QObject {
    Q_OBJECT
public:
    static constexpr int delayMs = 600;
    static constexpr int artPoints = 300; // "art.jpg" is this square, times the screen's pixel ratio
    static constexpr int artQuality = 85;

    // What the snapshot is made of: the player's present state.
    struct Input {
        bool current = false; // a queue item is current
        QString title;
        QString artist;
        std::optional<QString> thumb; // the song's artwork key
        bool playing = false;
        bool stems = false; // the song plays from stems
        QStringList names;
        Mix mix;
    };
    using ReadInput = std::function<Input()>;
    using ArtUrl = std::function<std::optional<QUrl>(const std::optional<QString> &thumb, int px)>;
    using FetchArt = std::function<QCoro::Task<std::optional<QImage>>(QUrl url)>;

    struct Options {
        QString dir;             // the group directory; empty: Paths::group()
        QTimer *timer = nullptr; // the debounce (single-shot); adopted; none: a timer of its own
        FetchArt fetch;          // none: the shared artwork loader
        qreal pixelRatio = 0;    // none: the primary screen's
    };

    // The program's bridge over the group directory; made on first use, never released.
    static WidgetBridge &shared();
    WidgetBridge();
    explicit WidgetBridge(Options options, QObject *parent = nullptr);
    ~WidgetBridge() override;

    // Follows the graph's player and settings; publishes once.
    void start(AppGraph *graph);
    // The same over any state (tests): `read` is asked at every change.
    void attach(ReadInput read, Settings *settings, ArtUrl artUrl);
    // What the player's listener does: keeps "art.jpg" in step, then publishes (not forced).
    void changed();

    // Makes the snapshot and writes it: forced at once, else after the delay unless it equals the last.
    void publish(PlaybackManager *pm, Settings *settings, bool force);
    void publish(const Input &input, const Settings &settings, bool force);

    // The program is quitting: the widgets show the last song stopped, with no mix to change, and the
    // file is on disk before this returns.
    void publishStopped();

    // The snapshot of `input`.
    WidgetSnapshot make(const Input &input, const Settings &settings) const;
    // `snap` as it reads once nothing plays it: the song stays, playing and the mix go.
    static WidgetSnapshot stopped(WidgetSnapshot snap);
    static Input read(const PlaybackManager &pm);
    // Level 0.8 is 100; non-finite levels count as 0.8.
    static int percent(float level);

    const std::optional<WidgetSnapshot> &last() const { return last_; }
    const std::optional<QString> &savedArt() const { return savedArt_; }
    QString dir() const { return dir_; }
    // Blocks until queued writes are on disk (tests).
    void waitForDisk() { disk_.waitIdle(); }

    int starts = 0;
    int publishes = 0;       // calls of publish
    int forcedPublishes = 0; // of which forced
    int writes = 0;          // snapshots handed to the disk queue
    // Snapshots the disk thread wrote: fewer than `writes` when newer ones overtook those waiting.
    int diskWrites() const { return outbox_->written.load(); }
    // Runs `work` on the disk thread in turn with the writes (tests hold the disk with it).
    void onDiskThread(std::function<void()> work) { disk_.post(std::move(work)); }
    int artFetches = 0; // pictures asked of the loader

signals:
    // After a new "art.jpg" was written (or failed to be).
    void artDone(bool written);

private:
    void loadArt(const std::optional<QString> &thumb);
    QCoro::Task<> fetchArt(QUrl url, QString thumb);
    void write(const WidgetSnapshot &snap);

    QString dir_;
    QTimer *timer_;
    FetchArt fetch_;
    qreal pixelRatio_;
    ReadInput read_;
    QPointer<Settings> settings_;
    ArtUrl artUrl_;

    std::optional<WidgetSnapshot> last_;
    std::optional<WidgetSnapshot> pending_; // the write the timer waits to make
    std::optional<QString> artKey_;
    std::optional<QString> savedArt_;
    // The snapshot waiting for the disk thread, shared with it.
    struct Outbox {
        std::mutex mutex;
        std::optional<WidgetSnapshot> next; // mutex
        std::atomic<int> written{0};
    };
    std::shared_ptr<Outbox> outbox_ = std::make_shared<Outbox>();
    TaskQueue disk_{QStringLiteral("widget-store"), 1};
};
