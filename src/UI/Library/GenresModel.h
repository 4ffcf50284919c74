#pragma once
// The genres list, made on the device from the albums as filed by genre (their own genre, or where the
// server lists albums without one, the server's genres): one row per genre text (the same text in
// composed and decomposed form is one genre; case matters), with its album count, in case-insensitive
// name order (digits as characters; names equal but for case ordered by their exact text). Grouped on
// the pool; a grouping of a superseded list is dropped. GUI thread.
#include "Plex/Album.h"
#include "UI/Components/lists/ListLoad.h"
#include "UI/Library/LibraryDeps.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class Settings;

class GenresModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, CountRole };
    Q_ENUM(Role)
    struct Genre {
        QString name;
        int albums = 0;
        bool operator==(const Genre &) const = default;
    };
    // Any thread.
    static QList<Genre> group(const QList<Album> &albums);

    explicit GenresModel(QObject *parent = nullptr); // QML: over the installed App
    explicit GenresModel(LibraryDeps deps, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ListLoad *load() const { return load_; }
    int count() const { return int(rows_.size()); }
    const QList<Genre> &genres() const { return rows_; }

    Q_INVOKABLE void start() { load_->start(); }
    Q_INVOKABLE QVariant route(int row) const;

signals:
    void countChanged();

private:
    void request();

    LibraryCalls calls_;
    ListLoad *load_;
    QList<Genre> rows_;
};
