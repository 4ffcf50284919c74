#pragma once
// The stem side of the playlists screen: the store's playlists in the chosen stem order, redrawn on
// every change of the store, the sort or the shuffle seed. A change that keeps the same playlists in
// the same places updates only the rows that differ. GUI thread.
#include "Playback/StemPlaylist.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class SortState;
class StemPlaylists;

class StemPlaylistListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the playlists screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TitleRole = Qt::UserRole + 1, CountTextRole, ThumbRole, IdRole };
    Q_ENUM(Role)

    StemPlaylistListModel(StemPlaylists *store, SortState *sort, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rows_.size()); }
    const QList<StemPlaylist> &rows() const { return rows_; }
    qint64 seed() const { return seed_; }
    void setSeed(qint64 seed);
    // The stem playlist page of a row.
    Q_INVOKABLE QVariant route(int row) const;
    Q_INVOKABLE QString listId(int row) const;

signals:
    void countChanged();

private:
    void refresh();

    QPointer<StemPlaylists> store_;
    QPointer<SortState> sort_;
    QList<StemPlaylist> rows_;
    qint64 seed_ = 0;
};
