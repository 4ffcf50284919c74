#pragma once
// A genre's page: the albums whose genre is exactly `genre`, two columns, title order. GUI thread.
#include "UI/Library/AlbumsModel.h"

class GenreAlbumsModel : public AlbumsModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString genre READ genre WRITE setGenre NOTIFY genreChanged)
public:
    explicit GenreAlbumsModel(QObject *parent = nullptr) : AlbumsModel(parent) {}
    GenreAlbumsModel(const QString &genre, LibraryDeps deps, QObject *parent = nullptr)
        : AlbumsModel(std::move(deps), parent) {
        setGenre(genre);
    }
    QString genre() const { return AlbumsModel::genre(); }
    void setGenre(const QString &genre) {
        if (genre.normalized(QString::NormalizationForm_C) == AlbumsModel::genre())
            return;
        AlbumsModel::setGenre(genre);
        emit genreChanged();
    }

signals:
    void genreChanged();
};
