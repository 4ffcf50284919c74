#pragma once
// One artist's page: the artist's albums in two columns, newest first, and "Play" and "Shuffle" over
// every song of the artist. Playing runs as a task holding only the services, so it finishes after
// the page is gone; a page that went away is never written to. GUI thread.
#include "Plex/Artist.h"
#include "UI/Components/lists/ListLoad.h"
#include "UI/Components/rows/AlbumGridModel.h"
#include "UI/Library/LibraryDeps.h"

#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Overlays;
class Ui;

class ArtistPageModel : public AlbumGridModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/navigation/Ui.h")
    Q_PROPERTY(QVariant route READ route WRITE setRoute NOTIFY artistChanged)
    Q_PROPERTY(Ui *ui READ ui WRITE setUi NOTIFY uiChanged)
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY artistChanged)
    Q_PROPERTY(QString ratingKey READ ratingKey NOTIFY artistChanged)
    Q_PROPERTY(QString thumb READ thumb NOTIFY artistChanged)
public:
    // Newest first by year, a missing year counting as 0; equal years keep the server's order.
    static QList<Album> newestFirst(QList<Album> albums);

    // QML: over the installed App's services.
    explicit ArtistPageModel(QObject *parent = nullptr);
    explicit ArtistPageModel(LibraryDeps deps, QObject *parent = nullptr);

    QVariant route() const;
    void setRoute(const QVariant &route);
    void setArtist(const Artist &artist);
    const Artist &artist() const { return artist_; }
    Ui *ui() const { return ui_; }
    void setUi(Ui *ui);
    ListLoad *load() const { return load_; }
    QString title() const { return artist_.title; }
    QString ratingKey() const { return artist_.ratingKey; }
    QString thumb() const { return artist_.thumb.value_or(QString()); }

    // The page came on screen.
    Q_INVOKABLE void start() { load_->start(); }
    // Every song of the artist, fetched anew, in the server's order or shuffled.
    Q_INVOKABLE void play() { playAll(false); }
    Q_INVOKABLE void shuffle() { playAll(true); }
    // The album page of a tile.
    Q_INVOKABLE QVariant albumRoute(int row) const;

signals:
    void artistChanged();
    void uiChanged();

private:
    void request();
    void playAll(bool shuffle);
    static QCoro::Task<> playTask(LibraryCalls calls, QPointer<Overlays> overlays, QString key, bool shuffle);

    LibraryCalls calls_;
    QPointer<Ui> ui_;
    ListLoad *load_;
    Artist artist_;
};
