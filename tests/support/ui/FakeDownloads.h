/*
 * Stands in for the download service behind a screen. A test fills the public maps, directly or
 * through the builders, then calls announce() or tick(), and the screen reads the maps through the
 * port's const getters. The builders emit nothing, so several changes can be staged and shown
 * together. The two removing commands instead edit the maps and emit by themselves.
 */
#pragma once
// The download manager's maps as the screens see them, set by the test; each change announced as the
// manager would. Commands are logged in `calls`; update() answers `updates` (true when absent) on the
// next turn of the event loop. Test thread.
#include "UI/Components/services/DownloadsPort.h"

#include <QSet>
#include <QStringList>
#include <QCoro/QCoroTimer>
#include <chrono>

class FakeDownloads final : public DownloadsPort {
public:
    using DownloadsPort::DownloadsPort;
    Records recs;
    Groups grps;
    Progress prog;
    // Set by hand: adding or removing records leaves it as it is.
    qint64 pinned = 0;
    QStringList calls;
    QHash<QString, bool> updates;
    int refreshes = 0;

    const Records &records() const override { return recs; }
    const Groups &groups() const override { return grps; }
    const Progress &progress() const override { return prog; }
    // Records that no group lists, found by gathering the track keys of the groups first.
    QList<DownloadRecord> looseRecords() const override {
        QSet<QString> listed;
        for (const DownloadGroup &g : grps)
            for (const QString &k : g.trackKeys)
                listed.insert(k);
        QList<DownloadRecord> out;
        for (const DownloadRecord &r : recs)
            if (!listed.contains(r.track.ratingKey))
                out << r;
        // Keys compare as strings, so "10" comes before "9".
        std::sort(out.begin(), out.end(), [](const DownloadRecord &a, const DownloadRecord &b) {
            return a.track.ratingKey < b.track.ratingKey;
        });
        return out;
    }
    qint64 pinnedBytes() const override { return pinned; }
    QCoro::Task<> refresh() override {
        ++refreshes;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    QCoro::Task<bool> update(QString id) override {
        calls << QStringLiteral("update ") + id;
        // Read before the suspension, so changing `updates` while the task waits does not alter
        // its answer.
        const bool ok = updates.value(id, true);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return ok;
    }
    void retryFailed() override { calls << QStringLiteral("retryFailed"); }
    // Records stay, so a track that no other group lists turns up in looseRecords() afterwards.
    void removeGroup(const QString &id) override {
        calls << QStringLiteral("removeGroup ") + id;
        grps.remove(id);
        emit groupsChanged();
    }
    void remove(const QList<Track> &tracks) override {
        calls << QStringLiteral("remove %1").arg(tracks.size());
        for (const Track &t : tracks)
            recs.remove(t.ratingKey);
        // Emitted once for the whole batch, even when none of the tracks had a record.
        emit recordsChanged();
    }

    // Builders.
    static Track track(const QString &key, const QString &title = {}) {
        Track t;
        t.ratingKey = key;
        t.title = title.isEmpty() ? QStringLiteral("Song ") + key : title;
        t.artist = QStringLiteral("Ann Arbor");
        return t;
    }
    void putRecord(const QString &key, bool done, std::optional<QString> error = std::nullopt, qint64 added = 0,
                   bool stems = false) {
        DownloadRecord r;
        r.track = track(key);
        r.done = done;
        r.error = std::move(error);
        r.added = added;
        r.stems = stems;
        // The map key equals the track's ratingKey, which remove() and looseRecords() rely on.
        recs.insert(key, r);
    }
    // A group listing `keys`, which need not have records.
    void putGroup(DownloadGroup::Kind kind, const QString &key, const QString &title, const QString &subtitle,
                  const QStringList &keys, qint64 added = 0) {
        DownloadGroup g;
        g.kind = kind;
        g.key = key;
        g.title = title;
        g.subtitle = subtitle;
        g.trackKeys = keys;
        g.added = added;
        // Stored under id(), taken once the fields are filled; removeGroup() expects that same id.
        grps.insert(g.id(), g);
    }
    void announce() {
        emit recordsChanged();
        emit groupsChanged();
    }
    void tick() { emit progressChanged(); }
};
