#pragma once
// The working copy of a playlist while its songs are edited: rows deleted and moved here only, each
// row remembering its place in the list the edit began from. Deleted rows are kept in the order they
// were deleted (several at once in ascending order). GUI thread.
#include "UI/Components/overlays/SheetAction.h"
#include <QAbstractListModel>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class PlaylistEditList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a playlist page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    struct Row {
        QString title;
        QString subtitle;
        QString thumb;
        int source = 0; // place in the list the edit began from
    };
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, ThumbRole };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    // A page menu's "Edit Songs": runs `begin` on `page` while the page lives.
    template <typename Page>
    static SheetAction editSongs(Page *page) {
        SheetAction a;
        a.title = QStringLiteral("Edit Songs");
        a.icon = QStringLiteral("list.bullet");
        QPointer<Page> self(page);
        a.run = [self] {
            if (self)
                self->beginEdit();
        };
        return a;
    }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<Row> rows);
    int count() const { return int(rows_.size()); }
    // The source places, in the edited order; and those deleted, in deletion order.
    QList<int> order() const;
    const QList<int> &removed() const { return removed_; }

    Q_INVOKABLE void remove(const QList<int> &rows);
    // Moves the rows at `offsets` to stand before the row at `to` (counted before the move).
    Q_INVOKABLE void move(const QList<int> &offsets, int to);

signals:
    void countChanged();

private:
    QList<Row> rows_;
    QList<int> removed_;
};
