/*
 * Lists tracks for QML and overlays live state: which track is current, whether it plays, and its
 * download and stem facts. Row data is computed on request, so a player or facts signal only has
 * to announce the affected rows and roles. An index from rating key to rows finds them without
 * scanning the list. Player and facts may both be null, and then the rows show plain track data.
 */
#include "UI/TrackListModel.h"
#include "UI/App.h"
#include "UI/LibraryFacts.h"
#include "UI/PlayerPort.h"
#include "UI/TrackRowState.h"

TrackListModel::TrackListModel(QObject *parent)
    : TrackListModel(App::instance() ? App::instance()->player() : nullptr,
                     App::instance() ? App::instance()->facts() : nullptr, parent) {}

TrackListModel::TrackListModel(PlayerPort *player, LibraryFacts *facts, QObject *parent)
    : QAbstractListModel(parent), player_(player), facts_(facts) {
    if (player_) {
        // The signal reports later changes only, so the key that is current now is read here.
        current_ = player_->currentKey();
        connect(player_, &PlayerPort::currentChanged, this, &TrackListModel::onCurrent);
        connect(player_, &PlayerPort::playWhenReadyChanged, this, &TrackListModel::onPlayWhenReady);
    }
    if (facts_) {
        connect(facts_, &LibraryFacts::downloadChanged, this, [this](const QString &key) {
            signalKey(key, {ProgressRole, DownloadedRole});
        });
        // This signal names no track, so the stem tag of every row is announced.
        connect(facts_, &LibraryFacts::stemsChanged, this, [this] {
            if (!entries_.isEmpty())
                emit dataChanged(index(0), index(int(entries_.size()) - 1), {StemTagRole});
        });
    }
}

int TrackListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

QVariant TrackListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &e = entries_.at(index.row());
    const Track &t = e.track;
    switch (role) {
    case TitleRole: return t.title;
    // An entry's own subtitle wins, even when empty. Otherwise the artist is shown, but only while
    // art is on.
    case SubtitleRole: return e.subtitle ? *e.subtitle : showArt_ ? t.artist : QString();
    case ThumbRole: return t.thumb.value_or(QString());
    case NumberRole: return e.number.value_or(0);
    case RatingKeyRole: return t.ratingKey;
    // The empty check keeps a track without a key from matching when nothing is current.
    case CurrentRole: return !current_.isEmpty() && t.ratingKey == current_;
    case PlayingRole: return !current_.isEmpty() && t.ratingKey == current_ && player_ && player_->playWhenReady();
    case StemTagRole: return facts_ ? TrackRowState::stemTagOf(t, *facts_) : QString();
    case ProgressRole: {
        const auto p = facts_ ? facts_->progress(t.ratingKey) : std::nullopt;
        // -1 stands for no progress, which leaves 0 free for a download that has just begun.
        return p ? double(*p) : -1.0;
    }
    case DownloadedRole:
        // A track that still reports progress does not count as downloaded.
        return facts_ && !facts_->progress(t.ratingKey) && facts_->downloaded(t.ratingKey);
    default: return {};
    }
}

QHash<int, QByteArray> TrackListModel::roleNames() const {
    return {{TitleRole, "title"},           {SubtitleRole, "subtitle"}, {ThumbRole, "thumb"},
            {NumberRole, "number"},         {CurrentRole, "current"},   {PlayingRole, "playing"},
            {StemTagRole, "stemTag"},       {ProgressRole, "progress"}, {DownloadedRole, "downloaded"},
            {RatingKeyRole, "ratingKey"}};
}

void TrackListModel::setEntries(QList<Entry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    // The index is rebuilt inside the reset, so that it matches the rows once views read again.
    // The same track may appear more than once: keys a, b, a give a the rows 0 and 2.
    rows_.clear();
    rows_.reserve(entries_.size());
    for (int r = 0; r < int(entries_.size()); ++r)
        rows_[entries_.at(r).track.ratingKey].append(r);
    endResetModel();
    emit countChanged();
}

void TrackListModel::setTracks(const QList<Track> &tracks) {
    QList<Entry> entries;
    entries.reserve(tracks.size());
    for (const Track &t : tracks)
        entries.append(Entry{t, std::nullopt, std::nullopt});
    setEntries(std::move(entries));
}

void TrackListModel::setShowArt(bool on) {
    if (on == showArt_)
        return;
    showArt_ = on;
    emit showArtChanged();
    // Among the roles, only the subtitle depends on this flag.
    if (!entries_.isEmpty())
        emit dataChanged(index(0), index(int(entries_.size()) - 1), {SubtitleRole});
}

QList<int> TrackListModel::rowsOf(const QString &ratingKey) const {
    const auto it = rows_.constFind(ratingKey);
    return it == rows_.cend() ? QList<int>() : QList<int>(it->cbegin(), it->cend());
}

void TrackListModel::signalKey(const QString &ratingKey, const QList<int> &roles) {
    const auto it = rows_.constFind(ratingKey);
    if (it == rows_.cend())
        return;
    // One signal per row, since a track's rows need not be adjacent. A key that is not listed
    // announces nothing.
    for (int r : *it)
        emit dataChanged(index(r), index(r), roles);
}

void TrackListModel::onCurrent() {
    const QString key = player_ ? player_->currentKey() : QString();
    if (key == current_)
        return;
    // The new key is stored before either signal, because views may call data() at once: the old
    // rows must already read as not current and the new ones as current.
    const QString old = std::exchange(current_, key);
    signalKey(old, {CurrentRole, PlayingRole});
    signalKey(key, {CurrentRole, PlayingRole});
}

void TrackListModel::onPlayWhenReady() { signalKey(current_, {PlayingRole}); }
