/*
 * Holds the strip's chips as rows and turns one strip into the next. set() matches chips by key:
 * where the kept keys hold their order it removes, updates and inserts single rows, otherwise it
 * resets the whole model. It answers how many kept chips changed their selected state.
 */
#include "UI/NowPlaying/MixerChipsModel.h"

#include <QSet>

int MixerChipsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(chips_.size()); }

QVariant MixerChipsModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MixerChip &c = chips_[index.row()];
    switch (role) {
    case KeyRole:
        return c.key;
    case TextRole:
        return c.text;
    case IconRole:
        return c.icon;
    case SelectedRole:
        return c.selected;
    case LockedRole:
        return c.locked;
    default:
        return {};
    }
}

QHash<int, QByteArray> MixerChipsModel::roleNames() const {
    return {
        {KeyRole, "key"}, {TextRole, "text"}, {IconRole, "icon"}, {SelectedRole, "selected"}, {LockedRole, "locked"}};
}

int MixerChipsModel::indexOf(const QString &key) const {
    for (int i = 0; i < chips_.size(); ++i)
        if (chips_[i].key == key)
            return i;
    return -1;
}

int MixerChipsModel::set(QList<MixerChip> chips) {
    const int before = count();
    QSet<QString> newKeys, oldKeys;
    for (const MixerChip &c : chips)
        newKeys.insert(c.key);
    for (const MixerChip &c : chips_)
        oldKeys.insert(c.key);
    // Counted while chips_ still holds the old strip. Moving the selection from one kept chip to
    // another gives 2.
    int flips = 0;
    for (const MixerChip &c : chips) {
        const int at = indexOf(c.key);
        if (at >= 0 && chips_[at].selected != c.selected)
            ++flips;
    }
    // The keys both strips hold must keep their order, else the strip starts over.
    QStringList keptOld, keptNew;
    for (const MixerChip &c : chips_)
        if (newKeys.contains(c.key))
            keptOld << c.key;
    for (const MixerChip &c : chips)
        if (oldKeys.contains(c.key))
            keptNew << c.key;
    // Fewer keys than chips means a key occurs twice in the new strip, and rows could not be
    // matched by key.
    if (keptOld != keptNew || newKeys.size() != chips.size()) {
        beginResetModel();
        chips_ = std::move(chips);
        endResetModel();
    } else {
        // Going backwards, a removal does not shift the rows still to be visited.
        for (int i = int(chips_.size()) - 1; i >= 0; --i) {
            if (newKeys.contains(chips_[i].key))
                continue;
            beginRemoveRows({}, i, i);
            chips_.removeAt(i);
            endRemoveRows();
        }
        // Only kept keys remain now, in their new order, so a mismatch at i means a new chip. From
        // a, b, c to a, x, c: b is already gone, a matches, x goes in at 1 and c matches at 2.
        for (int i = 0; i < chips.size(); ++i) {
            if (i < chips_.size() && chips_[i].key == chips[i].key) {
                const bool changed = !chips_[i].sameLook(chips[i]);
                // Stored even when the look is the same, since fields that sameLook() leaves out,
                // such as built, may differ.
                chips_[i] = chips[i];
                if (changed)
                    emit dataChanged(index(i), index(i));
                continue;
            }
            beginInsertRows({}, i, i);
            chips_.insert(i, chips[i]);
            endInsertRows();
        }
    }
    if (count() != before)
        emit countChanged();
    return flips;
}
