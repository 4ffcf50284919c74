#pragma once
// A list of sheet actions for QML: title, symbol (the icon), hasIcon and destructive roles; trigger(row) runs one. GUI thread.
#include "UI/Components/overlays/SheetAction.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

class SheetActionModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by menus and the overlay presenter")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TitleRole = Qt::UserRole + 1, IconRole, HasIconRole, DestructiveRole };
    explicit SheetActionModel(QObject *parent = nullptr);
    explicit SheetActionModel(QList<SheetAction> items, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(items_.size()); }
    const QList<SheetAction> &items() const { return items_; }
    void setItems(QList<SheetAction> items);
    // Runs the row's action; a row out of range does nothing.
    Q_INVOKABLE void trigger(int row);
    // A menu built when it opens: `refresh` asks the builder for the entries as things are now.
    void setBuilder(std::function<QList<SheetAction>()> builder);
    Q_INVOKABLE void refresh();

signals:
    void countChanged();

private:
    QList<SheetAction> items_;
    std::function<QList<SheetAction>()> builder_;
};
