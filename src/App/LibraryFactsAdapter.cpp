/*
 * Answers questions about stems, downloads and coverage from three optional services, and turns
 * their broad change signals into narrower ones. Reads go to the live services; progress_ and
 * done_ serve only as the last announced state. When a download map changes, progressMoved() or
 * recordsMoved() compares it with that state and emits downloadChanged for the keys that differ.
 */
#include "App/LibraryFactsAdapter.h"
#include "Downloads/Downloads.h"
#include "Stems/StemCoverage.h"
#include "Stems/StemServer.h"

LibraryFactsAdapter::LibraryFactsAdapter(StemServer *stems, Downloads *downloads, StemCoverage *coverage,
                                         QObject *parent)
    : LibraryFacts(parent), stems_(stems), downloads_(downloads), coverage_(coverage) {
    if (coverage_) {
        connect(coverage_, &StemCoverage::readyChanged, this, &LibraryFacts::coverageChanged);
        connect(coverage_, &StemCoverage::revisionChanged, this, &LibraryFacts::coverageChanged);
    }
    // Four separate signals feed one stemsChanged, so a single change in the server may announce
    // itself more than once.
    if (stems_)
        for (auto sig : {&StemServer::indexChanged, &StemServer::currentChanged, &StemServer::pendingChanged,
                         &StemServer::failedChanged})
            connect(stems_, sig, this, &LibraryFacts::stemsChanged);
    if (downloads_) {
        // The state at construction is the baseline: songs already in progress or done are not
        // announced by the first change.
        progress_ = downloads_->progress();
        for (auto it = downloads_->records().cbegin(); it != downloads_->records().cend(); ++it)
            if (it->done)
                done_.insert(it.key());
        connect(downloads_, &Downloads::progressChanged, this, &LibraryFactsAdapter::progressMoved);
        connect(downloads_, &Downloads::recordsChanged, this, &LibraryFactsAdapter::recordsMoved);
        connect(downloads_, &Downloads::groupsChanged, this, &LibraryFacts::groupsChanged);
    }
}

bool LibraryFactsAdapter::stemIndexEmpty() const {
    if (!stems_)
        return true;
    // The index may be absent as well as empty, and both count as empty.
    const auto index = stems_->index();
    return !index || index->entries().isEmpty();
}

bool LibraryFactsAdapter::hasStems(const Track &track) const { return stems_ && stems_->find(track).has_value(); }

std::optional<StemState> LibraryFactsAdapter::stemState(const Track &track) const {
    return stems_ ? stems_->state(track) : std::nullopt;
}

// No value means the song has no progress entry, which differs from a progress of 0.
std::optional<float> LibraryFactsAdapter::progress(const QString &ratingKey) const {
    if (!downloads_)
        return std::nullopt;
    const auto it = downloads_->progress().constFind(ratingKey);
    return it == downloads_->progress().cend() ? std::nullopt : std::optional<float>(*it);
}

// A record alone is not enough: one that isn't done yet still reads as not downloaded.
bool LibraryFactsAdapter::downloaded(const QString &ratingKey) const {
    if (!downloads_)
        return false;
    const auto it = downloads_->records().constFind(ratingKey);
    return it != downloads_->records().cend() && it->done;
}

bool LibraryFactsAdapter::coverageReady() const { return coverage_ && coverage_->ready(); }

std::optional<Coverage> LibraryFactsAdapter::albumCoverage(const QString &ratingKey) const {
    return coverage_ ? coverage_->albumCoverage(ratingKey) : std::nullopt;
}

std::optional<Coverage> LibraryFactsAdapter::artistCoverage(const QString &ratingKey) const {
    return coverage_ ? coverage_->artistCoverage(ratingKey) : std::nullopt;
}

std::optional<DownloadGroup> LibraryFactsAdapter::downloadGroup(const QString &id) const {
    if (!downloads_)
        return std::nullopt;
    const auto it = downloads_->groups().constFind(id);
    return it == downloads_->groups().cend() ? std::nullopt : std::optional<DownloadGroup>(*it);
}

QList<DownloadRecord> LibraryFactsAdapter::looseRecords() const {
    return downloads_ ? downloads_->looseRecords() : QList<DownloadRecord>{};
}

void LibraryFactsAdapter::download(const DownloadGroup &group, const QList<Track> &tracks) {
    if (downloads_)
        downloads_->download(group, tracks);
}

void LibraryFactsAdapter::removeGroup(const QString &id) {
    if (downloads_)
        downloads_->removeGroup(id);
}

void LibraryFactsAdapter::remove(const QList<Track> &tracks) {
    if (downloads_)
        downloads_->remove(tracks);
}

// With a = 0.2 and b = 0.5 before, and a = 0.2 and c = 0.1 now, b and c are announced and a stays
// quiet.
void LibraryFactsAdapter::progressMoved() {
    QHash<QString, float> now = downloads_->progress();
    QSet<QString> moved;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto was = progress_.constFind(it.key());
        if (was == progress_.cend() || *was != *it)
            moved.insert(it.key());
    }
    // Keys that left the map need their own pass, since the loop above sees only those still
    // present.
    for (auto it = progress_.cbegin(); it != progress_.cend(); ++it)
        if (!now.contains(it.key()))
            moved.insert(it.key());
    // Stored before the signals go out, so a change triggered by a listener is compared with the
    // new state.
    progress_ = std::move(now);
    for (const QString &key : std::as_const(moved))
        emit downloadChanged(key);
}

// Looks only at which songs are done; other changes to a record emit nothing.
void LibraryFactsAdapter::recordsMoved() {
    QSet<QString> now;
    for (auto it = downloads_->records().cbegin(); it != downloads_->records().cend(); ++it)
        if (it->done)
            now.insert(it.key());
    // The symmetric difference: from {a, b} to {b, c} it holds c, newly done, and a, no longer
    // done.
    const QSet<QString> moved = (now - done_) + (done_ - now);
    done_ = std::move(now);
    for (const QString &key : moved)
        emit downloadChanged(key);
}
