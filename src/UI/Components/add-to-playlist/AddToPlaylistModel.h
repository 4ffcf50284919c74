#pragma once
// The add-to-playlist sheet: the header of the requested songs, the kind (server or stem playlist, kept
// in "addPlaylistKind"), the mix chips of the stem kind, the new-playlist row and the target rows of the
// chosen kind as this list. Adding to a server playlist or creating one runs as a task that outlives the
// sheet; success closes the sheet, then toasts. GUI thread.
#include "Plex/Playlist.h"
#include "UI/Components/add-to-playlist/MixOption.h"
#include "UI/Components/overlays/OverlayAddToPlaylist.h"
#include "UI/Components/overlays/SheetActionModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class Overlays;
class PlayerPort;
class PlexClient;
class Settings;
class StemPlaylists;

class AddToPlaylistModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/overlays/Overlays.h")
    Q_PROPERTY(Overlays *overlays READ overlays WRITE setOverlays NOTIFY requestChanged)
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY requestChanged)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY requestChanged)
    Q_PROPERTY(QString headerThumb READ headerThumb NOTIFY requestChanged)
    Q_PROPERTY(SheetActionModel *chips READ chips CONSTANT)
    Q_PROPERTY(int mixIndex READ mixIndex NOTIFY mixIndexChanged)
    Q_PROPERTY(bool naming READ naming WRITE setNaming NOTIFY namingChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY canCreateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY rowsStateChanged)
    Q_PROPERTY(QString message READ message NOTIFY rowsStateChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsStateChanged)
public:
    enum Kind { Plex, Stem };
    Q_ENUM(Kind)
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, ThumbRole, PlaceholderRole, BusyRole, KeyRole };
    Q_ENUM(Role)

    struct Services {
        QPointer<PlayerPort> player;
        QPointer<PlexClient> plex;
        QPointer<StemPlaylists> stemPlaylists;
        QPointer<Settings> settings;
    };

    static inline const QString kindKey = QStringLiteral("addPlaylistKind");
    static QString notInPlex() { return QStringLiteral("These songs aren't in Plex. Use a stem playlist instead."); }

    // QML: over the installed App's services; the request comes with `overlays`.
    explicit AddToPlaylistModel(QObject *parent = nullptr);
    AddToPlaylistModel(Services services, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Overlays *overlays() const { return overlays_; }
    // Takes the presenter's current request and loads the server playlists for it.
    void setOverlays(Overlays *overlays);
    int kind() const { return kind_; }
    // Persists the kind; a change closes and empties the name field.
    void setKind(int kind);
    QString headerTitle() const;
    QString headerSubtitle() const;
    QString headerThumb() const;
    SheetActionModel *chips() { return &chips_; }
    int mixIndex() const;
    QList<MixOption> mixes() const { return options_; }
    bool naming() const { return naming_; }
    void setNaming(bool on);
    QString name() const { return name_; }
    void setName(const QString &name);
    QString busy() const { return busy_; }
    bool canCreate() const;
    bool loading() const;
    QString message() const;
    int count() const { return rowCount(); }
    // The requested songs' keys a server playlist can hold.
    QStringList plexKeys() const;

    Q_INVOKABLE void chooseMix(int index);
    // A tap on a target row of the shown kind.
    Q_INVOKABLE void choose(int row);
    Q_INVOKABLE void create();

signals:
    void requestChanged();
    void kindChanged();
    void mixIndexChanged();
    void namingChanged();
    void nameChanged();
    void busyChanged();
    void canCreateChanged();
    void rowsStateChanged();

private:
    struct PlexState {
        bool loading = true;
        std::optional<QString> error;
        QList<Playlist> list;
    };
    void rebuildMixes();
    void resetRows();
    void setBusy(const QString &busy);
    // Closes this sheet (unless another request replaced it), then toasts.
    void finish(const QString &toast);
    static QCoro::Task<> load(QPointer<AddToPlaylistModel> self, QPointer<PlexClient> plex,
                              std::optional<QString> skip);
    static QCoro::Task<> addPlex(QPointer<AddToPlaylistModel> self, QPointer<Overlays> overlays, QUuid request,
                                 QPointer<PlexClient> plex, Playlist playlist, QStringList keys);
    static QCoro::Task<> createPlex(QPointer<AddToPlaylistModel> self, QPointer<Overlays> overlays, QUuid request,
                                    QPointer<PlexClient> plex, QString name, QStringList keys);

    Services s_;
    QPointer<Overlays> overlays_;
    OverlayAddToPlaylist req_;
    int kind_ = Plex;
    PlexState plex_;
    QList<MixOption> options_;
    MixOption chosen_; // the choice by label and mix, kept while the chips change
    SheetActionModel chips_;
    bool naming_ = false;
    QString name_;
    QString busy_;
};
