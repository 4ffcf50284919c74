#pragma once
// The cells of an album grid: cover, title, second line and stem flag per album, and the grid's
// spacing and text size for its number of columns. The flags follow the coverage in one signal.
// GUI thread.
#include "Plex/Album.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class LibraryFacts;

class AlbumGridModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the view models that show albums")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(int columnSpacing READ columnSpacing NOTIFY columnsChanged)
    Q_PROPERTY(int rowSpacing READ rowSpacing NOTIFY columnsChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY columnsChanged)
    Q_PROPERTY(bool showArtist READ showArtist WRITE setShowArtist NOTIFY showArtistChanged)
public:
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, ThumbRole, RatingKeyRole, StemFlagRole };
    Q_ENUM(Role)

    // A second line chosen by the screen; nothing falls back to the artist or the year.
    using Subtitle = std::function<std::optional<QString>(const Album &)>;

    struct Layout {
        int columnSpacing;
        int rowSpacing;
        bool compact; // caption texts
        bool operator==(const Layout &) const = default;
    };
    static Layout layoutFor(int columns);
    static constexpr int sidePadding = 20;

    explicit AlbumGridModel(LibraryFacts *facts, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setAlbums(QList<Album> albums);
    const Album &album(int row) const { return albums_.at(row); }
    void setSubtitle(Subtitle subtitle);
    int count() const { return int(albums_.size()); }
    int columns() const { return columns_; }
    void setColumns(int columns);
    int columnSpacing() const { return layoutFor(columns_).columnSpacing; }
    int rowSpacing() const { return layoutFor(columns_).rowSpacing; }
    bool compact() const { return layoutFor(columns_).compact; }
    bool showArtist() const { return showArtist_; }
    void setShowArtist(bool on);
    // The second line of a cell; empty when it has none.
    QString subtitleOf(const Album &album) const;

signals:
    void countChanged();
    void columnsChanged();
    void showArtistChanged();

private:
    void refreshAll(int role);

    QPointer<LibraryFacts> facts_;
    QList<Album> albums_;
    Subtitle subtitle_;
    int columns_ = 2;
    bool showArtist_ = false;
};
