#pragma once
// A list of tabs as rows: title, symbol, the tab, whether the row can be removed and whether it is
// enabled. Set as a whole; rows that stay keep their delegates. GUI thread.
#include "Core/Tab.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class TabRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by TabBarModel")
public:
    enum Role { TitleRole = Qt::UserRole + 1, SymbolRole, TabRole, RemovableRole, EnabledRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(tabs_.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Tab::Value> &tabs() const { return tabs_; }
    void set(const QList<Tab::Value> &tabs);
    void setEnabled(bool on);

private:
    QList<Tab::Value> tabs_;
    bool enabled_ = true;
};
