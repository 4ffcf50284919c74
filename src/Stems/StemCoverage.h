#pragma once
// How many songs of each album and artist there are and how many of them have stems, counted from a
// compact listing of the whole library ("library_tracks.json") against the stem index. GUI thread; the
// count runs on a pool thread and its result comes back to the GUI thread.
#include "Core/AsyncLock.h"
#include "Stems/Coverage.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QCoro/QCoroTask>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PlexClient;
class Settings;
class StemServer;
struct Track;

struct StemCoverageSlim {
    QString k;                 // rating key
    std::optional<QString> al; // album key
    std::optional<QString> ar; // artist key
    std::optional<QString> f;  // part file path on the server
    qint64 d = 0;              // duration, ms
    static StemCoverageSlim of(const Track &track);
    // "k" and "d" are required.
    static std::optional<StemCoverageSlim> fromJson(const QJsonValue &v);
};

// Implicitly shared Qt types, optionals of them and a plain value: a listing of a million songs grows by
// moving bytes, not song by song on the GUI thread.
Q_DECLARE_TYPEINFO(StemCoverageSlim, Q_RELOCATABLE_TYPE);

class StemCoverage : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    // One library track as the listing keeps it. Any thread.
    using Slim = StemCoverageSlim;

    // The listing file's content. Any thread.
    struct Listing {
        QString section; // the library key it was taken for
        double at = 0;   // when, seconds since 1970
        QList<Slim> tracks;
        // All three keys are required; anything else is no listing.
        static std::optional<Listing> decode(const QByteArray &data);
        QByteArray encode() const;
    };

    // The counts of one pass. Any thread.
    struct Counts {
        QHash<QString, Coverage> albums;
        QHash<QString, Coverage> artists;
    };

    // Seconds since 1970; tests pass their own clock.
    using Clock = std::function<double()>;

    // Reads the stored listing on a pool thread once the event loop runs, then checks its age and
    // counts. `dir` holds the file.
    StemCoverage(PlexClient *plex, StemServer *stems, Settings *settings, const QString &dir, Clock now = {},
                 QObject *parent = nullptr);
    // Stops running counts and waits for them: they read the stem server, which goes after this.
    ~StemCoverage() override;

    // A listing older than this is taken again when the server list changes or the app starts.
    static constexpr double maxAgeSeconds = 21600;
    static constexpr int pageSize = 1000;
    // Far above any real library's listing: a larger file is moved aside rather than read.
    static constexpr qint64 maxFileBytes = qint64(512) << 20;
    // Tests lower the bound of the library's walk (MediaSource::maxListedItems) before a refresh.
    void setMaxListed(qint64 count) { maxListed_ = count; }

    const QHash<QString, Coverage> &albums() const { return albums_; }
    const QHash<QString, Coverage> &artists() const { return artists_; }
    std::optional<Coverage> albumCoverage(const QString &key) const;
    std::optional<Coverage> artistCoverage(const QString &key) const;
    // For QML: {total, withStems}, or undefined when the key has no counts. Bind through `revision`.
    Q_INVOKABLE QVariant album(const QString &key) const;
    Q_INVOKABLE QVariant artist(const QString &key) const;
    // False until the first counts are published; never false again.
    bool ready() const { return ready_; }
    // Grows each time the published counts change.
    int revision() const { return revision_; }
    // Whether the stored listing has been read (nothing is decided before).
    bool loaded() const { return loaded_; }
    // Counts started whose result has not come back yet.
    qint64 counting() const { return started_ - returned_; }
    std::shared_ptr<const Listing> listing() const { return listing_; }
    QString file() const { return file_; }

    // Takes the listing again when it is missing, too old or of other libraries.
    void sectionChanged();
    // Takes a new listing from the media servers, one refresh at a time; never throws.
    QCoro::Task<> refresh();
    // Counts again from the listing, off the GUI thread.
    void recompute();

    // The count itself: each track with an album or artist key asks `has` once. Any thread; stops early
    // (with partial counts) once `stop` is set.
    static Counts tally(const Listing &listing, const std::function<bool(const Track &)> &has,
                        const std::atomic<bool> &stop);

    // For tests (set it before the event loop runs): called on the pool thread before each count, with
    // the count's number (1, 2, ...).
    std::function<void(qint64)> beforeCount;

signals:
    void readyChanged();
    void revisionChanged();
    void loadedChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> refreshBody();
    QCoro::Task<> count(std::shared_ptr<const Listing> listing);
    void publish(qint64 number, Counts counts);
    QString libraryKey() const;

    PlexClient *plex_;
    StemServer *stems_;
    Settings *settings_;
    QString file_;
    Clock now_;
    AsyncLock lock_;
    std::shared_ptr<const Listing> listing_;
    QHash<QString, Coverage> albums_;
    QHash<QString, Coverage> artists_;
    bool ready_ = false;
    bool loaded_ = false;
    int revision_ = 0;
    qint64 started_ = 0;   // counts started
    qint64 returned_ = 0;  // counts whose result came back
    qint64 published_ = 0; // the newest count whose result was published
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    QList<QFuture<Counts>> running_;
    qint64 maxListed_ = 0; // set from MediaSource::maxListedItems
};
