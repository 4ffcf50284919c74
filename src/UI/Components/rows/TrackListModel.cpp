#include "UI/Components/rows/TrackListModel.h"
#include "Core/Assign.h"
#include "Core/OnPool.h"
#include "UI/Components/rows/TrackRowState.h"
#include "UI/Components/services/LibraryFacts.h"
#include "UI/Components/services/PlayerPort.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <tuple>
#include <utility>
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

TrackListModel::TrackListModel(PlayerPort *player, LibraryFacts *facts, QObject *parent)
    : QAbstractListModel(parent), player_(player), facts_(facts) {
    if (player_) {
        current_ = player_->currentKey();
        connect(player_, &PlayerPort::currentChanged, this, &TrackListModel::onCurrent);
        connect(player_, &PlayerPort::playWhenReadyChanged, this, &TrackListModel::onPlayWhenReady);
    }
    if (facts_) {
        connect(facts_, &LibraryFacts::downloadChanged, this, [this](const QString &key) {
            signalKey(key, {ProgressRole, DownloadedRole});
        });
        connect(facts_, &LibraryFacts::stemsChanged, this, [this] { signalAll(StemTagRole); });
    }
}

int TrackListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(tracks_.size()); }

QVariant TrackListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const Track &t = tracks_.at(row);
    switch (role) {
    case TitleRole:
        return t.title;
    case SubtitleRole:
        if (!subtitles_.isEmpty() && subtitles_.at(row))
            return *subtitles_.at(row);
        return showArt_ ? t.artist : QString();
    case ThumbRole:
        return t.thumb.value_or(QString());
    case NumberRole:
        return numbers_.isEmpty() ? 0 : numbers_.at(row).value_or(0);
    case RatingKeyRole:
        return t.ratingKey;
    case CurrentRole:
        return !current_.isEmpty() && t.ratingKey == current_;
    case PlayingRole:
        return !current_.isEmpty() && t.ratingKey == current_ && player_ && player_->playWhenReady();
    case StemTagRole:
        return facts_ ? TrackRowState::stemTagOf(t, *facts_) : QString();
    case ProgressRole: {
        const auto p = facts_ ? facts_->progress(t.ratingKey) : std::nullopt;
        return p ? double(*p) : -1.0;
    }
    case DownloadedRole:
        return facts_ && !facts_->progress(t.ratingKey) && facts_->downloaded(t.ratingKey);
    default:
        return {};
    }
}

QHash<int, QByteArray> TrackListModel::roleNames() const {
    return {{TitleRole, "title"},        {SubtitleRole, "subtitle"}, {ThumbRole, "thumb"},
            {NumberRole, "number"},      {CurrentRole, "current"},   {PlayingRole, "playing"},
            {StemTagRole, "stemTag"},    {ProgressRole, "progress"}, {DownloadedRole, "downloaded"},
            {RatingKeyRole, "ratingKey"}};
}

void TrackListModel::setEntries(const QList<Entry> &entries) {
    QList<Track> tracks;
    QList<std::optional<int>> numbers;
    QList<std::optional<QString>> subtitles;
    tracks.reserve(entries.size());
    numbers.reserve(entries.size());
    subtitles.reserve(entries.size());
    for (const Entry &e : entries) {
        tracks.append(e.track);
        numbers.append(e.number);
        subtitles.append(e.subtitle);
    }
    install(std::move(tracks), std::move(numbers), std::move(subtitles));
}

void TrackListModel::setTracks(QList<Track> tracks) { install(std::move(tracks), {}, {}); }

void TrackListModel::setSubtitles(const QList<std::optional<QString>> &subtitles) {
    if (subtitles.size() != tracks_.size())
        return;
    if (subtitles_.isEmpty())
        subtitles_.resize(tracks_.size());
    for (qsizetype r = 0; r < subtitles.size(); ++r) {
        if (subtitles_.at(r) == subtitles.at(r))
            continue;
        subtitles_[r] = subtitles.at(r);
        emit dataChanged(index(int(r)), index(int(r)), {SubtitleRole});
    }
}

void TrackListModel::releaseLater(QList<Track> tracks, KeyIndex index, QFuture<KeyIndex> indexing) {
    // A short list may still hold the room reserved for a whole library: letting it go unmaps tens of
    // megabytes, the pages mapped ahead among them, in one stall of its own.
    if (tracks.size() < onPool && tracks.capacity() < onPool)
        return;
    // An index still being made is let go by its task, on the pool as well.
    freeOnPool(std::tuple(std::move(tracks), std::move(index), std::move(indexing)));
}

TrackListModel::KeyIndex TrackListModel::indexOf(const QList<Track> &tracks) {
    KeyIndex k;
    k.chains.reserve(tracks.size());
    k.next.assign(size_t(tracks.size()), -1);
    k.link(tracks, 0);
    return k;
}

void TrackListModel::KeyIndex::link(const QList<Track> &tracks, int from) {
    for (int r = from; r < int(tracks.size()); ++r) {
        Chain &c = chains[tracks.at(r).ratingKey];
        if (c.first < 0)
            c.first = r;
        else
            next[size_t(c.last)] = r;
        c.last = r;
    }
}

const TrackListModel::KeyIndex *TrackListModel::keyIndex() const {
    if (indexPending_) {
        if (!indexing_.isFinished())
            return nullptr;
        index_ = indexing_.takeResult();
        indexing_ = {};
        indexPending_ = false;
    }
    return &index_;
}

void TrackListModel::settleIndex() {
    if (!indexPending_)
        return;
    index_ = indexing_.takeResult(); // runs it here if the pool has not started it
    indexing_ = {};
    indexPending_ = false;
}

void TrackListModel::install(QList<Track> tracks, QList<std::optional<int>> numbers,
                             QList<std::optional<QString>> subtitles) {
    beginResetModel();
    // A long list let go costs a stall of its own (100 000 songs: tens of milliseconds): it goes on the
    // pool. Its strings are shared with atomic counts, so any thread may drop them.
    releaseLater(std::exchange(tracks_, std::move(tracks)), std::exchange(index_, {}), std::exchange(indexing_, {}));
    indexPending_ = false;
    roomAt_ = nullptr;
    numbers_ = std::move(numbers);
    subtitles_ = std::move(subtitles);
    if (tracks_.size() < onPool) {
        index_ = indexOf(tracks_);
    } else {
        // Hashing 100 000 keys is several frames of work. Until it is made, a key's rows are found by
        // one pass over the rows. The copy of the list is dropped before the index is handed over, so
        // the rows are this model's alone again by the time they change.
        indexPending_ = true;
        indexing_ = QtConcurrent::run([tracks = tracks_]() mutable {
            KeyIndex k = indexOf(tracks);
            tracks = {};
            return k;
        });
    }
    endResetModel();
    emit countChanged();
}

void TrackListModel::appendTracks(QList<Track> tracks) {
    if (tracks.isEmpty())
        return;
    settleIndex();
    const int from = int(tracks_.size());
    beginInsertRows({}, from, from + int(tracks.size()) - 1);
    // Moved, not copied, when the caller lets go of its list: a copy counts up every string of every
    // song, on memory the pool thread that made the songs last wrote.
    tracks_.append(std::move(tracks));
    if (!numbers_.isEmpty())
        numbers_.resize(tracks_.size());
    if (!subtitles_.isEmpty())
        subtitles_.resize(tracks_.size());
    index_.next.resize(size_t(tracks_.size()), -1);
    index_.link(tracks_, from);
    endInsertRows();
    emit countChanged();
    mapAhead();
}

void TrackListModel::mapAhead() {
#ifdef Q_OS_LINUX
    // The room reserved for rows is only address space: the first write to each of its pages faults, on
    // a virtual machine tens of microseconds each, twenty-odd for a page of songs. The pool maps the
    // pages the next rows will take before they come. Mapping never changes what memory holds: a range
    // let go meanwhile comes to no harm.
    if (tracks_.constData() != roomAt_) // moved since it was reserved: the room is not known
        return;
    const qsizetype rows = std::min<qsizetype>(roomRows_ - tracks_.size(), mappedAhead);
    if (rows <= 0)
        return;
    static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr from = quintptr(tracks_.constData() + tracks_.size()) & ~(page - 1);
    const quintptr end = quintptr(tracks_.constData() + tracks_.size() + rows);
    QThreadPool::globalInstance()->start(
        [from, end] { madvise(reinterpret_cast<void *>(from), size_t(end - from), MADV_POPULATE_WRITE); });
#endif
}

void TrackListModel::reserve(int rows) {
    if (rows <= tracks_.size())
        return;
    settleIndex();
    // Growing by pages, a list of 50 000 songs was copied whole on one append (12 ms). Room reserved up
    // front is only address space: its pages are touched as the rows come.
    tracks_.reserve(rows);
    roomAt_ = tracks_.constData();
    roomRows_ = rows;
    index_.chains.reserve(rows);
    index_.next.reserve(size_t(rows));
    mapAhead();
}

void TrackListModel::setShowArt(bool on) {
    if (!assign(this, showArt_, on, &TrackListModel::showArtChanged))
        return;
    signalAll(SubtitleRole);
}

QList<int> TrackListModel::rowsOf(const QString &ratingKey) const {
    QList<int> rows;
    if (const KeyIndex *k = keyIndex()) {
        for (int r = k->chains.value(ratingKey).first; r >= 0; r = k->next[size_t(r)])
            rows.append(r);
        return rows;
    }
    for (int r = 0; r < int(tracks_.size()); ++r)
        if (tracks_.at(r).ratingKey == ratingKey)
            rows.append(r);
    return rows;
}

void TrackListModel::signalKey(const QString &ratingKey, const QList<int> &roles) {
    if (ratingKey.isEmpty())
        return;
    for (int r : rowsOf(ratingKey))
        emit dataChanged(index(r), index(r), roles);
}

void TrackListModel::signalAll(int role) {
    if (!tracks_.isEmpty())
        emit dataChanged(index(0), index(int(tracks_.size()) - 1), {role});
}

void TrackListModel::onCurrent() {
    const QString key = player_ ? player_->currentKey() : QString();
    if (key == current_)
        return;
    const QString old = std::exchange(current_, key);
    signalKey(old, {CurrentRole, PlayingRole});
    signalKey(key, {CurrentRole, PlayingRole});
}

void TrackListModel::onPlayWhenReady() { signalKey(current_, {PlayingRole}); }
