#pragma once
// The client of the listener's stem server: the stem index and the matching of library tracks to it,
// stem file addresses, prepare and peaks requests, the server's work queue and Stem Now.
// GUI thread, except find, effectiveQuality, fileUrl, prepare, liveLine, state, status and index,
// which any thread may call: what they read is published as swapped snapshots under a mutex.
#include "Core/AsyncLock.h"
#include "Core/SettingEnums.h"
#include "Plex/Track.h"
#include "Stems/StemEntry.h"
#include "Stems/StemIndex.h"
#include "Stems/StemServerStatus.h"
#include "Stems/StemState.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Http;
class Settings;
struct HttpRequest;
class QueryItem;

class StemServer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString liveLine READ liveLineText NOTIFY liveLineChanged)

public:
    // Far above any real stem index (a million entries are some 42 MB): a larger file is moved aside unread.
    static constexpr qint64 maxIndexFileBytes = qint64(256) << 20;
    // A peaks answer holds at most this many stems when the entry names none, and each value takes at
    // most this many bytes of JSON: what bounds the answer taken.
    static constexpr int maxPeakStems = 32;
    static constexpr qint64 maxPeakValueBytes = 24;
    // Loop periods; tests shorten them. Read each time a loop goes to sleep.
    struct Timing {
        int indexMs = 60000; // between index refreshes
        int busyMs = 4000;   // between queue polls while the server has work
        int idleMs = 30000;  // between queue polls while it is idle
    };

    // Keeps "stem_index.json" and "stem_index.etag" in `dir`, loads the stored index (unless the server
    // is switched off) and starts the index and queue loops, which run while the app is in use.
    StemServer(Http *http, Settings *settings, const QString &dir, QObject *parent = nullptr);
    ~StemServer() override;

    Timing timing;

    // Snapshots, any thread.
    std::shared_ptr<StemIndex> index() const;
    StemServerStatus status() const;
    std::optional<QString> current() const;
    QSet<QString> pending() const;
    QSet<QString> failed() const;
    bool transcode() const { return transcode_.load(); }

    // The stem entry of a library track, or none. Any thread; may save learned prefixes to "stemRoots".
    std::optional<StemEntry> find(const Track &track) const;
    // The quality to ask the server for when the listener wants `wanted`. Any thread.
    StemQuality effectiveQuality(StemQuality wanted) const;
    // The Opus bit rate of a quality in kbit/s; none for Lossless. Any thread.
    static std::optional<int> bitRate(StemQuality q);
    // The address of one stem file at a quality (the token rides in the query), or none when the stem
    // server address does not parse. Any thread. Never log it.
    std::optional<QUrl> fileUrl(const StemEntry &entry, const StemFile &file, StemQuality quality) const;
    // Asks the server, without waiting, to make the Opus copies of an entry. Any thread.
    void prepare(const StemEntry &entry, StemQuality quality);
    // Waveform peaks (0 to 1, one per bucket) by stem name; none on any failure.
    QCoro::Task<std::optional<QMap<QString, QList<float>>>> peaks(StemEntry entry, int buckets);
    // One line about the server's work, or none while it is idle. Any thread.
    std::optional<QString> liveLine() const;
    QString liveLineText() const { return liveLine().value_or(QString()); }

    // Fetches the index (the whole of it when `force`) one refresh at a time; never throws.
    QCoro::Task<> refresh(bool force = false);
    // One poll of the work queue; never throws; polls never overlap.
    QCoro::Task<> pollQueue();
    // Where a track without stems stands in the server's work. Any thread.
    std::optional<StemState> state(const Track &track) const;
    // Sends the file paths of the tracks without stems to the server; answers how many it sent.
    // Throws PlainError for a bad address, HttpError for a refusal, or the transport's error.
    QCoro::Task<int> stemNow(QList<Track> tracks);

    // Called on the GUI thread, in the order added, after a new index is installed (and after a
    // non-empty index is emptied because the server was switched off).
    void addIndexListener(std::function<void()> listener);

signals:
    void indexChanged();
    void statusChanged();
    void currentChanged();
    void pendingChanged();
    void failedChanged();
    void liveLineChanged();

private:
    QString base() const;
    QUrl url(const QString &path, const std::vector<QueryItem> &items = {}) const; // throws PlainError
    HttpRequest request(const QUrl &url, const QByteArray &method = QByteArrayLiteral("GET")) const;

    QCoro::Task<> refreshBody(bool force);
    QCoro::Task<> pollBody();
    void loadStored();
    void install(std::shared_ptr<StemIndex> index);
    void setStatus(const StemServerStatus &status);
    void setQueue(std::optional<QString> current, QSet<QString> pending, QSet<QString> failed);
    void callIndexListeners();
    QCoro::Task<> sendPrepare(QUrl url);
    // The index and queue loops: a tick runs a pass once the app is in use; a pass sleeps on its timer.
    bool whenActive(void (StemServer::*tick)());
    void indexTick();
    void queueTick();
    QCoro::Task<> indexPass();
    QCoro::Task<> queuePass();

    Http *http_;
    Settings *settings_;
    QString indexFile_;
    QString etagFile_;
    AsyncLock refreshLock_;
    AsyncLock pollLock_;
    std::atomic<bool> transcode_{false};
    std::vector<std::function<void()>> indexListeners_;
    std::optional<qint64> lastDone_; // touched only inside a poll, under pollLock_
    QTimer indexSleep_;
    QTimer queueSleep_;

    mutable std::mutex mutex_; // guards the snapshots below; never held across a call out
    std::shared_ptr<StemIndex> index_;
    StemServerStatus status_;
    std::optional<QString> current_;
    QSet<QString> pending_;
    QSet<QString> failed_;
};
