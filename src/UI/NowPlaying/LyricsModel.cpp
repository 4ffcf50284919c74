/*
 * Serves one song's lyrics as list rows and keeps the current row marked. A change of player or
 * song goes through trackChanged(), which empties the rows and starts follow(); follow() fills
 * them when the answer comes and, for synced lines, starts poll(), which re-arms itself and moves
 * the mark through setAt(). generation_ ties these together: each new song raises it, and a fetch
 * or poll holding an older number ends without touching the rows.
 */
#include "UI/NowPlaying/LyricsModel.h"
#include "Core/Delays.h"
#include "Core/Settings.h"
#include "Core/TransportError.h"
#include "UI/Components/services/PlayerPort.h"

#include <cmath>
#include <utility>

LyricsModel::LyricsModel(QObject *parent) : LyricsModel(NowPlayingDeps::fromApp(), nullptr, parent) {}

LyricsModel::LyricsModel(NowPlayingDeps deps, PlayerPort *player, QObject *parent)
    : QAbstractListModel(parent), settings_(deps.settings), fetch_(std::move(deps.lyrics)), delays_(&deps.timers()) {
    if (settings_) {
        connect(settings_, &Settings::karaokeVocalsChanged, this, &LyricsModel::karaokeChanged);
        connect(settings_, &Settings::karaokeSoftDbChanged, this, &LyricsModel::karaokeChanged);
    }
    setPlayer(player);
}

LyricsModel::~LyricsModel() { ++generation_; }

void LyricsModel::setPlayer(PlayerPort *player) {
    if (player_ == player)
        return;
    // Without this, song changes in the old player would go on calling trackChanged() here.
    if (player_)
        disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    if (player_) {
        connect(player_, &PlayerPort::currentChanged, this, &LyricsModel::trackChanged);
        connect(player_, &PlayerPort::mixStateChanged, this, &LyricsModel::karaokeChanged);
    }
    emit playerChanged();
    emit karaokeChanged();
    trackChanged();
}

int LyricsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !lyrics_ ? 0 : int(lyrics_->lines.size());
}

QVariant LyricsModel::data(const QModelIndex &index, int role) const {
    // Past this check lyrics_ is set: without lyrics rowCount() is 0, so no row is valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LyricLine &line = lyrics_->lines[index.row()];
    switch (role) {
    case TextRole:
        return lineText(line.text);
    case MsRole:
        return line.ms;
    case CurrentRole:
        return index.row() == at_;
    }
    return {};
}

QHash<int, QByteArray> LyricsModel::roleNames() const {
    return {{TextRole, "text"}, {MsRole, "ms"}, {CurrentRole, "current"}};
}

QString LyricsModel::message() const {
    if (loading_ || (lyrics_ && !lyrics_->lines.isEmpty()))
        return {};
    if (unreachable_)
        return QStringLiteral("Couldn't reach the lyrics service");
    return lyrics_ && lyrics_->instrumental ? QStringLiteral("Instrumental") : QStringLiteral("No lyrics found");
}

bool LyricsModel::karaokeRows() const {
    return player_ && player_->source() == SourceKind::Stems && player_->stemNames().contains(QStringLiteral("vocals"));
}

int LyricsModel::vocals() const {
    const int v = settings_ ? settings_->karaokeVocals() : 2;
    // A stored value outside 0 to 2 reads as 2.
    return v == 0 || v == 1 ? v : 2;
}

int LyricsModel::softDb() const { return settings_ ? settings_->karaokeSoftDb() : -12; }

int LyricsModel::currentLine(const QList<LyricLine> &lines, qint64 positionMs) {
    // Searching from the end finds the last of several lines with the same time. With lines at
    // 1000 and 3000, position 2750 already gives row 1, and 700 gives -1.
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (lines[i].ms <= positionMs + leadMs)
            return i;
    return -1;
}

QString LyricsModel::dbText(int db) {
    // Widened before the sign flips, since negating the smallest int would overflow.
    return (db < 0 ? QStringLiteral("\u2212") + QString::number(-qint64(db)) : QString::number(db)) +
           QStringLiteral(" dB");
}

QString LyricsModel::lineText(const QString &text) { return text.isEmpty() ? QStringLiteral("\u266A") : text; }

void LyricsModel::seekTo(int row) {
    if (!player_ || !synced() || row < 0 || row >= rowCount())
        return;
    player_->seek(std::max<qint64>(0, lyrics_->lines[row].ms));
}

void LyricsModel::chooseVocals(int vocals) {
    // A tap on the segment already chosen changes nothing (the player would switch karaoke on).
    if (player_ && vocals != this->vocals())
        player_->setKaraokeVocals(vocals);
}

void LyricsModel::setSoftness(double db) {
    if (player_)
        player_->setKaraokeSoftDb(int(std::lround(db)), true);
}

void LyricsModel::trackChanged() {
    const std::optional<Track> track = player_ ? player_->currentTrack() : std::nullopt;
    const QString key = track ? track->ratingKey : QString();
    // A repeated signal for the same song keeps its lyrics and its running poll. generation_ is 0
    // only before the first pass, which must go through even without a song, when both keys are
    // empty.
    if (key == key_ && generation_ > 0)
        return;
    key_ = key;
    const quint64 generation = ++generation_;
    beginResetModel();
    lyrics_.reset();
    unreachable_ = false;
    at_ = -1;
    loading_ = track.has_value();
    endResetModel();
    emit atChanged();
    emit stateChanged();
    if (track)
        follow(generation, *track);
}

QCoro::Task<> LyricsModel::follow(quint64 generation, Track track) {
    QPointer<LyricsModel> self(this);
    std::optional<Lyrics> got;
    bool unreachable = false;
    // Without a source, got stays empty and the song reads as having no lyrics.
    if (fetch_) {
        try {
            auto pending = fetch_(std::move(track));
            got = co_await std::move(pending);
        } catch (const TransportError &) {
            unreachable = true; // said as such: the song may well have lyrics
        } catch (...) {
            got.reset(); // a failed request reads as no lyrics
        }
    }
    // The model may be destroyed while the fetch is awaited, so self is tested before any member
    // is read.
    if (!self || self->generation_ != generation)
        co_return; // the song changed meanwhile
    beginResetModel();
    lyrics_ = std::move(got);
    unreachable_ = unreachable;
    loading_ = false;
    endResetModel();
    emit stateChanged();
    if (lyrics_ && lyrics_->synced && !lyrics_->lines.isEmpty())
        poll(generation);
}

void LyricsModel::poll(quint64 generation) {
    // Returning without a new delay is what ends the loop. A new player on the same song keeps it
    // going, as player_ is read afresh each time.
    if (generation != generation_ || !lyrics_ || !player_)
        return;
    // A line due at 10,000 counts from 9,750 on, so at normal speed a poll every 150 ms usually
    // marks it before its time.
    setAt(currentLine(lyrics_->lines, player_->positionMs()));
    delays_->after(pollMs, this, [this, generation] { poll(generation); });
}

void LyricsModel::setAt(int at) {
    if (at == at_)
        return;
    // at_ changes before the signals because data() works out CurrentRole from it. Only the row
    // losing the mark and the row gaining it are announced; -1 fails the range test.
    const int old = std::exchange(at_, at);
    for (int row : {old, at})
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row), index(row), {CurrentRole});
    emit atChanged();
}
