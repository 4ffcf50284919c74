#pragma once
// The queue panel: the items after the current one (all of them while nothing is current), the count
// line, the shuffle and repeat looks, and the row commands. A row names its item by `uid`, resolved to
// a queue position when the command runs, so a menu chosen after the song moved on still acts on the
// row's own song. A queue change touches only the rows it moved, added, removed or changed. GUI thread.
#include "Playback/QueueItem.h"
#include "UI/Components/overlays/SheetActionModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <utility>

class PlayerPort;

class QueueModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/services/PlayerPort.h")
    Q_PROPERTY(PlayerPort *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    Q_PROPERTY(int start READ start NOTIFY countChanged)
    Q_PROPERTY(bool shuffleOn READ shuffleOn NOTIFY transportChanged)
    Q_PROPERTY(bool repeatOn READ repeatOn NOTIFY transportChanged)
    Q_PROPERTY(QString repeatSymbol READ repeatSymbol NOTIFY transportChanged)
    Q_PROPERTY(SheetActionModel *rowMenu READ rowMenu CONSTANT)
public:
    enum Role { UidRole = Qt::UserRole + 1, TitleRole, ArtistRole, ThumbRole };
    // Past this many moves a change is drawn as a new list (a shuffle), not as single moves.
    static constexpr int maxMoves = 8;
    static constexpr const char *emptyText = "Nothing queued. Use Play Next or Add to Queue on any song.";

    explicit QueueModel(QObject *parent = nullptr);
    explicit QueueModel(PlayerPort *player, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    PlayerPort *player() const { return player_; }
    void setPlayer(PlayerPort *player);
    int count() const { return int(rows_.size()); }
    int start() const { return start_; }
    QString countText() const { return countText(count()); }
    bool shuffleOn() const;
    bool repeatOn() const;
    QString repeatSymbol() const;

    // "0 songs", "1 song", "12 songs".
    static QString countText(int n);
    // The player's move for a list move of row `source` to the insertion point `destination` (counted
    // before the move), the rows starting at queue position `start`; none when nothing moves.
    static std::optional<std::pair<int, int>> reorderCall(int source, int destination, int start);
    // The queue position of an upcoming item; none when it is current, played or gone.
    static std::optional<int> upcomingPosition(const QList<QueueItem> &queue, int index, qint64 uid);

    Q_INVOKABLE void play(qint64 uid);
    Q_INVOKABLE void playNext(qint64 uid);
    Q_INVOKABLE void remove(qint64 uid);
    Q_INVOKABLE void reorder(int source, int destination);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void cycleRepeat();
    // A row's context menu: "Play Next" and "Remove", each resolving the row's song when it runs.
    SheetActionModel *rowMenu() { return &rowMenu_; }
    Q_INVOKABLE void openRowMenu(qint64 uid);

signals:
    void playerChanged();
    void countChanged();
    void transportChanged();

private:
    void sync();
    QPointer<PlayerPort> player_;
    QList<QueueItem> rows_;
    int start_ = 0;
    SheetActionModel rowMenu_;
};
