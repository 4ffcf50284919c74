/*
 * Serves a flat list of actions to QML views and runs the callback of a chosen row. The list comes
 * either from setItems directly or from a stored builder that refresh calls again, and both ways
 * end in a full model reset.
 */
#include "UI/Components/overlays/SheetActionModel.h"

SheetActionModel::SheetActionModel(QObject *parent) : QAbstractListModel(parent) {}

SheetActionModel::SheetActionModel(QList<SheetAction> items, QObject *parent)
    : QAbstractListModel(parent), items_(std::move(items)) {}

int SheetActionModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant SheetActionModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SheetAction &a = items_[index.row()];
    switch (role) {
    case TitleRole:
        return a.title;
    case IconRole:
        return a.icon.value_or(QString());
    case HasIconRole:
        return a.icon.has_value();
    case DestructiveRole:
        return a.destructive;
    default:
        return {};
    }
}

QHash<int, QByteArray> SheetActionModel::roleNames() const {
    return {{TitleRole, "title"}, {IconRole, "symbol"}, {HasIconRole, "hasIcon"}, {DestructiveRole, "destructive"}};
}

void SheetActionModel::setItems(QList<SheetAction> items) {
    // Taken before the list is replaced: swapping three entries for three others resets the rows
    // but emits no countChanged.
    const int before = count();
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
    if (before != count())
        emit countChanged();
}

void SheetActionModel::trigger(int row) {
    if (row < 0 || row >= count())
        return;
    const std::function<void()> run = items_[row].run; // a copy: the action may replace the list
    if (run)
        run();
}

// Fills the list at once, without waiting for the first refresh.
void SheetActionModel::setBuilder(std::function<QList<SheetAction>()> builder) {
    builder_ = std::move(builder);
    refresh();
}

void SheetActionModel::refresh() {
    // Without a builder the current entries stay, so refresh is harmless on a list set by hand.
    if (builder_)
        setItems(builder_());
}
