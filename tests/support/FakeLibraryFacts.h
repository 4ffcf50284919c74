/*
 * Stands in for the library's stem, download and coverage state: the overridden queries read plain
 * members, and the set...() calls change those members. A setter stores first and emits last, so a
 * listener that queries back from its slot finds the new state. download(), removeGroup() and
 * remove() both change the stored groups or records and log their arguments, which lets a test
 * check the calls as well as their outcome.
 */
#pragma once
// Library facts held in maps and changed by the test, each change signalled as the adapters do.
// Test thread.
#include "UI/Components/services/LibraryFacts.h"

#include <QHash>
#include <QSet>
#include <algorithm>

class FakeLibraryFacts final : public LibraryFacts {
public:
    using LibraryFacts::LibraryFacts;

    bool stemIndexEmpty() const override { return indexEmpty_; }
    bool hasStems(const Track &track) const override {
        // Counted even for a song without stems, so a test can tell how often the index was
        // consulted. The counter is mutable because this query is const.
        ++finds;
        return withStems_.contains(track.ratingKey);
    }
    std::optional<StemState> stemState(const Track &track) const override {
        const auto it = states_.constFind(track.ratingKey);
        return it == states_.cend() ? std::nullopt : std::optional<StemState>(*it);
    }
    std::optional<float> progress(const QString &key) const override {
        const auto it = progress_.constFind(key);
        return it == progress_.cend() ? std::nullopt : std::optional<float>(*it);
    }
    bool downloaded(const QString &key) const override { return done_.contains(key); }
    bool coverageReady() const override { return coverageReady_; }
    std::optional<Coverage> albumCoverage(const QString &key) const override { return find(albums_, key); }
    std::optional<Coverage> artistCoverage(const QString &key) const override { return find(artists_, key); }
    std::optional<DownloadGroup> downloadGroup(const QString &id) const override {
        const auto it = groups.constFind(id);
        return it == groups.cend() ? std::nullopt : std::optional<DownloadGroup>(*it);
    }
    QList<DownloadRecord> looseRecords() const override { return loose; }
    // Stored as the download manager does: a replaced group keeps its first `added`.
    void download(const DownloadGroup &group, const QList<Track> &tracks) override {
        // Works on a copy whose trackKeys are rebuilt from `tracks`, so keys the caller put in the
        // group are dropped. The old entry is read before insert() overwrites it: a group stored
        // with added 5 and sent again with added 9 stays at 5.
        DownloadGroup g = group;
        if (const auto it = groups.constFind(group.id()); it != groups.cend())
            g.added = it->added;
        g.trackKeys.clear();
        for (const Track &t : tracks)
            g.trackKeys << t.ratingKey;
        groups.insert(g.id(), g);
        // Appends one list per call, so the size of `downloads` is the number of calls, not of
        // songs.
        downloads << tracks;
        emit groupsChanged();
    }
    void removeGroup(const QString &id) override {
        groups.remove(id);
        removedGroups << id;
        emit groupsChanged();
    }
    void remove(const QList<Track> &tracks) override {
        removed << tracks;
        // Matches by ratingKey alone; groups that list the same songs keep them.
        loose.removeIf([&](const DownloadRecord &r) {
            return std::any_of(tracks.cbegin(), tracks.cend(),
                               [&](const Track &t) { return t.ratingKey == r.track.ratingKey; });
        });
    }

    // The index: empty, or holding these songs.
    void setIndex(bool empty, const QSet<QString> &withStems = {}) {
        // Replaces the whole set: setIndex(true) also forgets the songs given earlier.
        indexEmpty_ = empty;
        withStems_ = withStems;
        emit stemsChanged();
    }
    void setState(const QString &key, std::optional<StemState> state) {
        if (state)
            states_.insert(key, *state);
        else
            states_.remove(key);
        emit stemsChanged();
    }
    void setProgress(const QString &key, std::optional<float> p) {
        // No value means no entry, which progress() reports as nullopt; 0.0 is stored and stays
        // distinct from that.
        if (p)
            progress_.insert(key, *p);
        else
            progress_.remove(key);
        emit downloadChanged(key);
    }
    void setDone(const QString &key, bool done) {
        // Leaves progress_ alone, so a key can be downloaded and still have progress until
        // setProgress() clears it.
        if (done)
            done_.insert(key);
        else
            done_.remove(key);
        emit downloadChanged(key);
    }
    void setCoverage(bool ready, QHash<QString, Coverage> albums = {}, QHash<QString, Coverage> artists = {}) {
        // Both maps are replaced before the single signal, and one left out becomes empty. The
        // coverage queries do not look at the ready flag.
        coverageReady_ = ready;
        albums_ = std::move(albums);
        artists_ = std::move(artists);
        emit coverageChanged();
    }

    mutable int finds = 0; // hasStems() calls
    QHash<QString, DownloadGroup> groups;
    QList<DownloadRecord> loose;
    QList<QList<Track>> downloads, removed; // each call's songs
    QStringList removedGroups;

private:
    static std::optional<Coverage> find(const QHash<QString, Coverage> &map, const QString &key) {
        const auto it = map.constFind(key);
        return it == map.cend() ? std::nullopt : std::optional<Coverage>(*it);
    }

    bool indexEmpty_ = true;
    QSet<QString> withStems_;
    QHash<QString, StemState> states_;
    QHash<QString, float> progress_;
    QSet<QString> done_;
    bool coverageReady_ = false;
    QHash<QString, Coverage> albums_, artists_;
};
