#pragma once
// The rows of a car list as the window draws them: one row per item, the section header on the first row
// of its section. GUI thread.
#include "System/CarListItem.h"

#include <QAbstractListModel>

struct CarListSection;

class CarRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { Header = Qt::UserRole + 1, Text, Detail, Image, Accessory, Disclosure, Playing, Item };
    using QAbstractListModel::QAbstractListModel;

    // A new list of rows (the whole list is replaced).
    void reset(const QList<CarListSection> &sections);

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QString header; // set on a section's first row only
        CarListItem *item = nullptr;
    };
    QList<Row> rows_;
};
