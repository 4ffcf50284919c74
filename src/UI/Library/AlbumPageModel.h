#pragma once
// One album's page: the album as handed in until its full record arrives, its songs in the server's
// order with disc headers, numbers and the other artists' names, the summary and detail lines, playing
// the album and the album's download toggle. The record is asked for together with the songs and put
// in place after them; a page that went away, or a run a retry replaced, is never written to.
// GUI thread.
#include "Plex/Album.h"
#include "UI/Components/lists/KeyedLoad.h"
#include "UI/Components/lists/ListLoad.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/Library/LibraryDeps.h"

#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Ui;

class AlbumPageModel : public TrackListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/navigation/Ui.h")
    Q_PROPERTY(QVariant route READ route WRITE setRoute NOTIFY shownChanged)
    Q_PROPERTY(Ui *ui READ ui WRITE setUi NOTIFY uiChanged)
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY shownChanged)
    Q_PROPERTY(QString thumb READ thumb NOTIFY shownChanged)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY shownChanged)
    Q_PROPERTY(QVariant shownRoute READ shownRoute NOTIFY shownChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY countChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool downloaded READ downloaded NOTIFY downloadedChanged)
public:
    enum Role { DiscHeaderRole = TrackListModel::RatingKeyRole + 1 };
    Q_ENUM(Role)

    // "Disc 2" before each row that opens a disc, else empty; none unless the songs carry two or more
    // disc numbers. The songs are never reordered, so interleaved discs get a header at every change.
    static QStringList discHeaders(const QList<Track> &tracks);
    // "12 songs, 48 minutes".
    static QString summaryOf(const QList<Track> &tracks);
    // "ROCK · 1999", the year or the genre alone, or empty.
    static QString detailOf(const Album &album);
    // Each row's number: its track number, else its place in the whole list from 1.
    static QList<int> numbers(const QList<Track> &tracks);

    // QML: over the installed App's services.
    explicit AlbumPageModel(QObject *parent = nullptr);
    explicit AlbumPageModel(LibraryDeps deps, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariant route() const;
    void setRoute(const QVariant &route);
    void setAlbum(const Album &album);
    Ui *ui() const { return ui_; }
    void setUi(Ui *ui);
    ListLoad *load() const { return load_; }
    // The full record once it came, else the album handed in.
    const Album &shown() const { return detail_ ? *detail_ : album_; }
    QString title() const { return shown().title; }
    QString artist() const { return shown().artist; }
    QString thumb() const { return shown().thumb.value_or(QString()); }
    QString detailLine() const { return detailOf(shown()); }
    QVariant shownRoute() const;
    QString summary() const { return summaryOf(tracks()); }
    // The songs are loaded and there is at least one: the toolbar shows, and playing does something.
    bool ready() const { return load_->state() == ListLoad::Ok && count() > 0; }
    bool downloaded() const { return downloaded_; }

    // The page came on screen.
    Q_INVOKABLE void start() { load_->start(); }
    Q_INVOKABLE void play() { playFrom(0, false); }
    Q_INVOKABLE void shuffle() { playFrom(0, true); }
    Q_INVOKABLE void playRow(int row) { playFrom(row, false); }
    // Downloads the album as a group, or asks before removing that group.
    Q_INVOKABLE void toggleDownload();
    // The artist's page, or nothing when the album names no artist key.
    Q_INVOKABLE QVariant artistRoute() const;

signals:
    void shownChanged();
    void uiChanged();
    void readyChanged();
    void downloadedChanged();

private:
    void request();
    void install(QList<Track> tracks);
    void setDetail(const Album &album);
    void playFrom(int start, bool shuffle);
    void refreshDownloaded();
    void refreshReady();

    LibraryCalls calls_;
    QPointer<LibraryFacts> facts_;
    QPointer<Ui> ui_;
    ListLoad *load_;
    KeyedLoad record_; // the full record, after the songs of the same run
    Album album_;
    std::optional<Album> detail_;
    QStringList headers_;
    bool downloaded_ = false;
    bool ready_ = false;
};
