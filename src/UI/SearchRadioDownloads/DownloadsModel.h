#pragma once
// The Downloads tab: the downloaded groups as cards (two to a row) in three sections, the songs no group
// lists, the summary line and the menus. Rebuilt from the download manager's maps at most ten times a
// second (changes in between are coalesced); a progress tick only updates the badges of the cards
// whose badge moved. GUI thread.
#include "Downloads/DownloadGroup.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/SearchRadioDownloads/SearchRadioDownloadsDeps.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class DownloadsPort;
class LibraryFacts;
class PlayerPort;
class Settings;
class SheetActionModel;
class TrackListModel;

class DownloadsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/overlays/SheetActionModel.h")
    Q_MOC_INCLUDE("UI/Components/rows/TrackListModel.h")
    Q_MOC_INCLUDE("UI/Components/navigation/Ui.h")
    Q_PROPERTY(Ui *ui READ ui WRITE setUi NOTIFY uiChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY shapeChanged)
    Q_PROPERTY(bool hasCompleted READ hasCompleted NOTIFY shapeChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(TrackListModel *loose READ loose CONSTANT)
public:
    enum Kind { SectionKind, CardPairKind, TrackKind };
    Q_ENUM(Kind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        ItemRole,   // a pair's first card, a song's place among the loose songs
        CardsRole,  // a pair's cards: id, title, line (the second line), thumb
        BadgesRole, // a pair's badges, one per card (see `badge`)
        TitleRole,  // a section's title; a song's, then the song roles in SongRoles' order
        SubtitleRole,
        ThumbRole,
        RatingKeyRole,
        CurrentRole,
        PlayingRole,
        StemTagRole,
        ProgressRole,
        DownloadedRole,
    };
    Q_ENUM(Role)
    static constexpr int rebuildEveryMs = 100;
    // A card's badge: none, the failure triangle, else the ring's fraction (0 to 1).
    static constexpr double noBadge = -1;
    static constexpr double failedBadge = -2;

    // A group with its records resolved (keys without a record skipped).
    struct Card {
        DownloadGroup group;
        QStringList keys; // of the resolved records, in the group's order
        int done = 0;
        int failed = 0;
        QStringList pending; // the keys neither done nor failed: the only ones a tick can move
    };
    static QString secondLine(const QString &subtitle, int done, int failed, int count);
    static double badge(const Card &card, const QHash<QString, float> &progress);
    // "12 songs · 0.8 GB · by download order"
    static QString summaryText(int records, qint64 pinnedBytes, bool byName);
    static QString storageText(qint64 pinnedBytes);
    // Any stored value of 1 or more sorts by name.
    static bool byName(int stored) { return stored >= 1; }

    explicit DownloadsModel(QObject *parent = nullptr); // QML: over the installed App
    explicit DownloadsModel(SearchRadioDownloadsDeps deps, QObject *parent = nullptr);
    ~DownloadsModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Ui *ui() const { return ui_; }
    void setUi(Ui *ui);
    bool empty() const { return cards_.isEmpty() && looseTracks_.isEmpty(); }
    bool hasCompleted() const { return !completed_.isEmpty(); }
    QString summary() const { return summary_; }
    TrackListModel *loose() const { return loose_; }
    // The cards in shown order, and how often the rows were rebuilt (tests, benchmark).
    const QList<Card> &cards() const { return cards_; }
    int rebuilds() const { return rebuilds_; }
    const QList<Track> &completed() const { return completed_; }
    // Rebuilds now when a rebuild is due (tests, benchmark).
    void flush();

    // The screen came on: the download manager re-reads every group.
    Q_INVOKABLE void start();
    Q_INVOKABLE void play(bool shuffle);
    Q_INVOKABLE void playLoose(int row);
    Q_INVOKABLE QVariant route(const QString &id) const;
    // Built as each opens; the caller owns them.
    Q_INVOKABLE SheetActionModel *cardMenu(const QString &id);
    Q_INVOKABLE SheetActionModel *moreMenu();
    // "Sort By" as an action sheet.
    Q_INVOKABLE void showSort();

signals:
    void uiChanged();
    void shapeChanged();
    void summaryChanged();

private:
    struct Row {
        Kind kind;
        int item = 0;
        QString title;
        int span = 1; // a pair's cards: 2, or 1 at the end of a section
    };
    void schedule();
    void rebuild();
    void refreshSummary();
    void onProgress();
    QVariantList badgesOf(const Row &row) const;
    const Card *card(const QString &id) const;
    void playCard(const QString &id, bool shuffle);
    void removeAll();

    QPointer<DownloadsPort> port_;
    QPointer<Settings> settings_;
    LibraryCalls calls_;
    QPointer<Ui> ui_;
    TrackListModel *loose_;
    QTimer coalesce_;
    QList<Card> cards_;
    QHash<QString, int> cardAt_; // group id -> card
    QList<double> badges_;       // one per card
    QList<Track> looseTracks_;
    QList<Track> completed_;
    QList<Row> rows_;
    QList<int> pairRows_; // row of each pair
    int firstTrackRow_ = -1;
    QString summary_;
    int rebuilds_ = 0;
    bool refreshing_ = false;
};
