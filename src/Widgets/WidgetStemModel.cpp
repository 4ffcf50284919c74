/*
 * Turns a snapshot's stems into the rows the views bind to and reports each change as narrowly as
 * it can. setSnapshot() builds fresh rows with row(), then resets the model if the names or their
 * order differ, or else compares old and new role by role. That comparison uses value(), the
 * function data() answers from, so a role worked out from the level is announced just when the
 * view would read something new.
 */
#include "Widgets/WidgetStemModel.h"

#include <QColor>
#include <algorithm>
#include <cmath>

WidgetStemModel::Row WidgetStemModel::row(const WidgetSnapshot &snap, const WidgetStem &stem) {
    // NaN and infinity count as 0: std::clamp would let NaN through, and as NaN never equals
    // itself the row would look changed at every snapshot.
    const double level = std::isfinite(stem.level) ? std::clamp(stem.level, 0.0, 1.0) : 0.0;
    return {stem.name, stem.label, stem.color, level, stem.percent, snap.silent(stem)};
}

void WidgetStemModel::setSnapshot(const WidgetSnapshot &snap) {
    QList<Row> next;
    next.reserve(snap.stems.size());
    for (const WidgetStem &s : snap.stems)
        next << row(snap, s);
    const bool sameNames =
        next.size() == rows_.size() && std::equal(next.cbegin(), next.cend(), rows_.cbegin(),
                                                  [](const Row &a, const Row &b) { return a.name == b.name; });
    if (!sameNames) {
        beginResetModel();
        // Compared before the move overwrites the old rows. countChanged waits for the end of the
        // reset, so its listeners read the new count from a finished model.
        const bool counted = next.size() != rows_.size();
        rows_ = std::move(next);
        endResetModel();
        if (counted)
            emit countChanged();
        return;
    }
    // NameRole is left out because this point is reached only when the names match row by row.
    static const QList<int> roles{LabelRole, ColorRole,   LevelRole,        PercentRole,    SilentRole,
                                  SweepRole, PointerRole, MinusEnabledRole, PlusEnabledRole};
    for (int i = 0; i < int(next.size()); ++i) {
        if (next[i] == rows_[i])
            continue;
        QList<int> changed;
        for (int role : roles)
            if (value(next[i], role) != value(rows_[i], role))
                changed << role;
        // Stored before the signal, since a view may call data() from inside it.
        rows_[i] = next[i];
        emit dataChanged(index(i), index(i), changed);
    }
}

int WidgetStemModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant WidgetStemModel::value(const Row &r, int role) const {
    switch (role) {
    case NameRole:
        return r.name;
    case LabelRole:
        return r.label;
    case ColorRole:
        return QColor::fromRgb(QRgb(0xFF000000u | (r.color & 0xFFFFFFu)));
    case LevelRole:
        return r.level;
    case PercentRole:
        return r.percent;
    case SilentRole:
        return r.silent;
    case SweepRole:
        return 270.0 * r.level;
    case PointerRole:
        return r.level * 270.0 - 135.0;
    case MinusEnabledRole:
        return r.level > 0.001;
    case PlusEnabledRole:
        return r.level < 0.999;
    default:
        return {};
    }
}

QVariant WidgetStemModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    return value(rows_[index.row()], role);
}

QHash<int, QByteArray> WidgetStemModel::roleNames() const {
    return {{NameRole, "name"},
            {LabelRole, "label"},
            {ColorRole, "stemColor"},
            {LevelRole, "level"},
            {PercentRole, "percent"},
            {SilentRole, "silent"},
            {SweepRole, "sweep"},
            {PointerRole, "pointer"},
            {MinusEnabledRole, "minusEnabled"},
            {PlusEnabledRole, "plusEnabled"}};
}
