/*
 * Shows the player's queue after its current index as rows and passes row commands back to the
 * player. Commands leave rows_ alone; queueChanged runs sync(), which compares the new tail with
 * the rows and announces removals, then inserts and moves, then changed contents. start_ is the
 * queue position of row 0 and has to match rows_, since reorder() adds it to row numbers. Commands
 * that take a uid look up the position in the player's present queue instead.
 */
#include "UI/NowPlaying/QueueModel.h"
#include "UI/Components/services/PlayerPort.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <utility>
#include <vector>

QueueModel::QueueModel(QObject *parent) : QAbstractListModel(parent) {}

QueueModel::QueueModel(PlayerPort *player, QObject *parent) : QAbstractListModel(parent) { setPlayer(player); }

void QueueModel::setPlayer(PlayerPort *player) {
    if (player_ == player)
        return;
    // Without this the old player's signals would go on running sync() and transportChanged.
    if (player_)
        disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    if (player_) {
        connect(player_, &PlayerPort::queueChanged, this, &QueueModel::sync);
        connect(player_, &PlayerPort::transportChanged, this, &QueueModel::transportChanged);
    }
    // Runs before playerChanged, so its listeners find the new player's rows; with a null player
    // it empties the list.
    sync();
    emit playerChanged();
    emit transportChanged();
}

int QueueModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant QueueModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QueueItem &item = rows_[index.row()];
    switch (role) {
    case UidRole:
        return item.uid;
    case TitleRole:
        return item.track.title;
    case ArtistRole:
        return item.track.artist;
    case ThumbRole:
        return item.track.thumb.value_or(QString());
    }
    return {};
}

QHash<int, QByteArray> QueueModel::roleNames() const {
    return {{UidRole, "uid"}, {TitleRole, "title"}, {ArtistRole, "artist"}, {ThumbRole, "thumb"}};
}

bool QueueModel::shuffleOn() const { return player_ && player_->shuffle(); }
bool QueueModel::repeatOn() const { return player_ && player_->repeatMode() != 0; }
QString QueueModel::repeatSymbol() const {
    // Mode 0 reads as off and mode 2 changes the symbol; other modes light the button with the
    // plain symbol.
    return player_ && player_->repeatMode() == 2 ? QStringLiteral("repeat.1") : QStringLiteral("repeat");
}

QString QueueModel::countText(int n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" song") : QStringLiteral(" songs"));
}

std::optional<std::pair<int, int>> QueueModel::reorderCall(int source, int destination, int start) {
    if (source < 0 || destination < 0)
        return std::nullopt;
    // The destination is counted with the row still in place, so a move down lands one lower.
    // Source 1, destination 4 and start 5 give to = 3, hence the call (6, 8); destinations 1 and 2
    // both leave row 1 where it is.
    const int to = source < destination ? destination - 1 : destination;
    if (to == source)
        return std::nullopt;
    return std::pair{start + source, start + to};
}

std::optional<int> QueueModel::upcomingPosition(const QList<QueueItem> &queue, int index, qint64 uid) {
    // Starts past the current item, so a played or current uid is not found; index -1 searches
    // from 0.
    for (int i = std::max(index + 1, 0); i < queue.size(); ++i)
        if (queue[i].uid == uid)
            return i;
    return std::nullopt;
}

// Each command reads the queue as it is when it runs.
void QueueModel::play(qint64 uid) {
    if (!player_)
        return;
    if (const auto at = upcomingPosition(player_->queue(), player_->index(), uid))
        player_->load(*at, 0, true);
}

void QueueModel::playNext(qint64 uid) {
    if (!player_)
        return;
    // Read once, so the search and the target position use the same current item.
    const int index = player_->index();
    if (const auto at = upcomingPosition(player_->queue(), index, uid))
        player_->move(*at, index + 1);
}

void QueueModel::openRowMenu(qint64 uid) {
    // The actions hold a guarded pointer and the uid, not a row number, so they do nothing once
    // the model is gone.
    QPointer<QueueModel> self(this);
    SheetAction next;
    next.title = QStringLiteral("Play Next");
    next.icon = QStringLiteral("text.line.first.and.arrowtriangle.forward");
    next.run = [self, uid] {
        if (self)
            self->playNext(uid);
    };
    SheetAction gone;
    gone.title = QStringLiteral("Remove");
    gone.icon = QStringLiteral("trash");
    gone.destructive = true;
    gone.run = [self, uid] {
        if (self)
            self->remove(uid);
    };
    rowMenu_.setItems({next, gone});
}

void QueueModel::remove(qint64 uid) {
    if (!player_)
        return;
    if (const auto at = upcomingPosition(player_->queue(), player_->index(), uid))
        player_->removeAt(*at);
}

void QueueModel::reorder(int source, int destination) {
    // The destination may equal the row count, meaning after the last row; negative numbers are
    // turned away by reorderCall().
    if (!player_ || source >= rows_.size() || destination > rows_.size())
        return;
    if (const auto call = reorderCall(source, destination, start_))
        player_->move(call->first, call->second);
}

void QueueModel::clear() {
    if (player_)
        player_->clearUpNext();
}
void QueueModel::toggleShuffle() {
    if (player_)
        player_->toggleShuffle();
}
void QueueModel::cycleRepeat() {
    if (player_)
        player_->cycleRepeat();
}

void QueueModel::sync() {
    QList<QueueItem> want;
    int start = 0;
    if (player_) {
        const QList<QueueItem> q = player_->queue();
        // With index -1 this is 0 and the whole queue is shown; with the last item current it
        // equals the queue's size and `want` stays empty.
        start = std::max(player_->index() + 1, 0);
        if (start < q.size())
            want = q.mid(start);
    }
    const int oldCount = int(rows_.size());
    // Replaced before the row signals go out, so a listener reading `start` during them gets the
    // new value.
    const int oldStart = std::exchange(start_, start);

    // The sets and the hash below are keyed by uid, so the plan relies on each uid standing once
    // in the queue.
    QSet<qint64> wanted;
    wanted.reserve(want.size());
    for (const QueueItem &item : std::as_const(want))
        wanted.insert(item.uid);
    // Rows that left, in runs from the end.
    for (int r = int(rows_.size()) - 1; r >= 0;) {
        if (wanted.contains(rows_[r].uid)) {
            --r;
            continue;
        }
        const int last = r;
        while (r >= 0 && !wanted.contains(rows_[r].uid))
            --r;
        // r has stopped one above the run. With rows A B C D and only A and D wanted, last is 2
        // and r is 0, so rows 1 to 2 go. Working upwards keeps the numbers of unvisited rows
        // valid.
        beginRemoveRows({}, r + 1, last);
        rows_.remove(r + 1, last - r);
        endRemoveRows();
    }

    // The rows left are all wanted: plan the inserts and moves that bring them into order on their
    // uids, then apply them, or draw a new list when it takes many moves (a shuffle).
    struct Step {
        bool insert;
        int from, to; // insert: rows from ... to - 1; move: `from` to the insertion point `to`
    };
    std::vector<Step> steps;
    // A working copy of the row uids that the plan is tried on, so the number of moves is known
    // before a view hears of the first one.
    std::vector<qint64> order;
    order.reserve(want.size());
    QSet<qint64> present;
    for (const QueueItem &item : std::as_const(rows_)) {
        order.push_back(item.uid);
        present.insert(item.uid);
    }
    QHash<qint64, int> wantAt;
    wantAt.reserve(want.size());
    for (int i = 0; i < want.size(); ++i)
        wantAt.insert(want[i].uid, i);
    const auto find = [&](qint64 uid, int from) {
        return int(std::find(order.begin() + from, order.end(), uid) - order.begin());
    };
    int moves = 0;
    for (int i = 0; i < want.size() && moves <= maxMoves;) {
        const qint64 uid = want[i].uid;
        if (i < int(order.size()) && order[i] == uid) {
            ++i;
            continue;
        }
        if (!present.contains(uid)) {
            int end = i;
            while (end < want.size() && !present.contains(want[end].uid))
                ++end;
            // Zeros hold the places of new rows. The loop jumps past them and find() searches
            // further down, so they aren't compared.
            order.insert(order.begin() + i, end - i, 0);
            steps.push_back({true, i, end});
            i = end;
            continue;
        }
        ++moves;
        // Places before i are settled and uid is a surviving row, so it lies further down and
        // order[i] exists.
        const qint64 here = order[i];
        // Taking the row here down can save many moves: from A B C D to B C D A, A goes from 0 to
        // insertion point 4, where pulling up B, C and D would take three.
        if (i + 1 < int(order.size()) && order[i + 1] == uid) {
            // The row here went down: it goes before the next wanted row already in the list.
            int to = int(order.size());
            for (int k = wantAt.value(here) + 1; k < want.size(); ++k)
                if (present.contains(want[k].uid)) {
                    to = find(want[k].uid, i + 1);
                    break;
                }
            // `to` is at least i + 2, because uid sits at i + 1 and the row searched for is a
            // later one. beginMoveRows() refuses a target equal to the source row or the one after
            // it.
            steps.push_back({false, i, to});
            // Inserted before the erase because `to` counts the row as still in place; as it lies
            // below i, the erase still hits the right one.
            order.insert(order.begin() + to, here);
            order.erase(order.begin() + i);
        } else {
            // The wanted row came up from further down: from A B C D to D A B C, D moves from 3 to
            // 0.
            const int from = find(uid, i + 1);
            steps.push_back({false, from, i});
            order.erase(order.begin() + from);
            order.insert(order.begin() + i, uid);
        }
    }

    // The loop gave up at the ninth move, so the steps are incomplete and must not be applied.
    if (moves > maxMoves) {
        beginResetModel();
        rows_ = want;
        endResetModel();
    } else {
        for (const Step &step : steps) {
            if (step.insert) {
                beginInsertRows({}, step.from, step.to - 1);
                rows_.insert(step.from, step.to - step.from, QueueItem());
                // Rows above an insert are already in their wanted order, so row k takes want[k];
                // filling it before endInsertRows() keeps views from reading blank items.
                for (int k = step.from; k < step.to; ++k)
                    rows_[k] = want[k];
                endInsertRows();
                continue;
            }
            beginMoveRows({}, step.from, step.from, {}, step.to);
            // beginMoveRows() takes an insertion point counted before the move, QList::move() the
            // final index: 0 to 4 becomes move(0, 3).
            rows_.move(step.from, step.to > step.from ? step.to - 1 : step.to);
            endMoveRows();
        }
        // Rows and `want` now have the same uids in the same order, so a difference left here is
        // in an item's contents.
        for (int i = 0; i < rows_.size(); ++i)
            if (!(rows_[i] == want[i])) {
                rows_[i] = want[i];
                emit dataChanged(index(i), index(i));
            }
    }
    // `start` shares this signal, so it is sent also when only the position of row 0 changed.
    if (oldCount != rows_.size() || oldStart != start_)
        emit countChanged();
}
