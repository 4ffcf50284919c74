/*
 * Presents a list of tabs to QML and moves from one list to the next with the smallest signals it
 * can. Single rows are removed and inserted when the surviving tabs keep their order, and the
 * model is reset when they do not.
 */
#include "UI/Settings/TabRows.h"
#include "UI/Components/navigation/BarModel.h"

QVariant TabRows::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Tab::Value tab = tabs_[index.row()];
    switch (role) {
    case TitleRole:
        return BarModel::tabTitle(tab);
    case SymbolRole:
        return BarModel::tabIcon(tab);
    case TabRole:
        return int(tab);
    case RemovableRole:
        return tab != Tab::Settings;
    case EnabledRole:
        return enabled_;
    }
    return {};
}

QHash<int, QByteArray> TabRows::roleNames() const {
    return {{TitleRole, "title"},
            {SymbolRole, "symbol"},
            {TabRole, "tab"},
            {RemovableRole, "removable"},
            {EnabledRole, "addable"}};
}

void TabRows::set(const QList<Tab::Value> &tabs) {
    if (tabs == tabs_)
        return;
    // Rows that stay must keep their order for the small path; otherwise the list starts again.
    QList<Tab::Value> kept;
    // The tabs common to both lists are collected once in the old order and once in the new. From
    // A, B, C to A, C, D both give A, C, so B is removed and D inserted at row 2; from A, B to B,
    // A they differ and the model resets.
    for (Tab::Value t : tabs_)
        if (tabs.contains(t))
            kept << t;
    QList<Tab::Value> keptInNew;
    for (Tab::Value t : tabs)
        if (tabs_.contains(t))
            keptInNew << t;
    if (kept != keptInNew) {
        beginResetModel();
        tabs_ = tabs;
        endResetModel();
        return;
    }
    // Going from the end keeps the rows still to be visited at their numbers.
    for (int r = int(tabs_.size()) - 1; r >= 0; --r)
        if (!tabs.contains(tabs_[r])) {
            beginRemoveRows({}, r, r);
            tabs_.removeAt(r);
            endRemoveRows();
        }
    // Only surviving tabs remain, in the new order, so a mismatch at a row means a tab that is new
    // there.
    for (int r = 0; r < tabs.size(); ++r)
        if (r >= tabs_.size() || tabs_[r] != tabs[r]) {
            beginInsertRows({}, r, r);
            tabs_.insert(r, tabs[r]);
            endInsertRows();
        }
}

void TabRows::setEnabled(bool on) {
    if (enabled_ == on)
        return;
    enabled_ = on;
    if (!tabs_.isEmpty())
        emit dataChanged(index(0), index(int(tabs_.size()) - 1), {EnabledRole});
}
