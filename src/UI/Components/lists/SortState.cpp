/*
 * Shows the sort choices of one list as model rows and keeps the current row and its flip in
 * Settings. pick() and setDescending() write there and then call reload(), which reads both values
 * back into index_ and reversed_ and emits the signals. Changes made elsewhere reach reload()
 * through a queued call. options_ points into the static tables of SortOption and is replaced
 * along with list_.
 */
#include "UI/Components/lists/SortState.h"
#include "Core/Settings.h"

#include <QJsonValue>
#include <cmath>

SortState::SortState(Settings *settings, const QString &list, QObject *parent)
    : QAbstractListModel(parent), settings_(settings), list_(list), options_(&SortOption::table(list)) {
    if (settings_)
        connect(settings_, &Settings::changed, this, [this](const QString &key) {
            // A pick writes both keys: read them once, after the writer's turn.
            if (list_.isEmpty() || (key != indexKey() && key != revKey()) || pending_)
                return;
            pending_ = true;
            QMetaObject::invokeMethod(
                this, [this] { reload(); }, Qt::QueuedConnection);
        });
    reload();
}

int SortState::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(options_->size()); }

QVariant SortState::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case TitleRole:
        return options_->at(row).title;
    case SymbolRole:
        // Only the current row has a symbol, and it shows the effective direction, flip included.
        return row != index_ ? QString() : descending() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up");
    case CurrentRole:
        return row == index_;
    default:
        return {};
    }
}

QHash<int, QByteArray> SortState::roleNames() const {
    return {{TitleRole, "title"}, {SymbolRole, "symbol"}, {CurrentRole, "current"}};
}

void SortState::setList(const QString &list) {
    if (list == list_)
        return;
    // The list and its table change inside one reset, because the number of rows may differ.
    beginResetModel();
    list_ = list;
    options_ = &SortOption::table(list);
    endResetModel();
    emit listChanged();
    reload();
}

// A list without a table yields a default option: empty key, ascending.
SortOption SortState::option() const { return options_->isEmpty() ? SortOption{} : options_->at(index_); }

bool SortState::descending() const { return option().descending(reversed_); }

QString SortState::token() const {
    // SortOption::param() ignores the flip for "random"; with the flag appended, the tokens still
    // differ.
    return param() + QLatin1Char('|') + (reversed_ ? QLatin1String("true") : QLatin1String("false"));
}

QString SortState::indexKey() const { return QStringLiteral("sort.") + list_; }
// For "songs" the keys are "sort.songs" and "sort.songs.rev".
QString SortState::revKey() const { return indexKey() + QStringLiteral(".rev"); }

void SortState::reload() {
    // Cleared before the early return below, so that the next settings change can queue a reload
    // again.
    pending_ = false;
    int chosen = 0;
    bool reversed = false;
    if (settings_ && !list_.isEmpty()) {
        // Only a whole number within the table counts; anything else reads as the first option.
        const QJsonValue i = settings_->value(indexKey());
        if (i.isDouble()) {
            const double d = i.toDouble();
            // The range is checked as a double, before the cast, so a huge number never reaches
            // int. In the nine rows of "songs", 2.5, -1 and 9 all read as 0.
            if (std::isfinite(d) && d == std::floor(d) && d >= 0 && d < double(options_->size()))
                chosen = int(d);
        }
        reversed = settings_->value(revKey()).toBool(false);
    }
    // A queued reload that follows a pick() finds nothing new and ends here without signals.
    if (chosen == index_ && reversed == reversed_)
        return;
    const int old = std::exchange(index_, chosen);
    // Both members are set before the first signal, so a slot that asks for descending() gets the
    // new answer.
    reversed_ = reversed;
    if (!options_->isEmpty()) {
        emit dataChanged(index(old), index(old), {SymbolRole, CurrentRole});
        if (index_ != old)
            emit dataChanged(index(index_), index(index_), {SymbolRole, CurrentRole});
    }
    emit changed();
}

void SortState::pick(int position) {
    if (!settings_ || position < 0 || position >= options_->size())
        return;
    if (position == index_) {
        // Picking the current row again turns its direction round.
        settings_->setValue(revKey(), !reversed_);
    } else {
        // A newly picked option starts in its natural direction, whatever the flip of the previous
        // one: Plays starts with "Most First".
        settings_->setValue(revKey(), false);
        settings_->setValue(indexKey(), position);
    }
    reload();
}

void SortState::setDescending(bool descending) {
    if (!settings_ || options_->isEmpty() || descending == this->descending())
        return;
    // What is stored is the flip, not the direction. For Duration, naturally descending, asking
    // for ascending stores true; for Title it stores false.
    settings_->setValue(revKey(), descending ? !option().desc : option().desc);
    reload();
}
