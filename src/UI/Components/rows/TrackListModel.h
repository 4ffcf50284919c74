#pragma once
// The rows of a song list: each song's texts and number, and what it shows of the player, the stem
// server and the downloads. A hash from rating key to rows lets a change of one song signal only that
// song's rows and the roles that changed; a stem change refreshes the tag of every row in one signal.
// Live roles are derived when read, so building a list costs no lookups; the tracks are shared with the
// caller's list, not copied, and a long list's hash is made on the pool. GUI thread.
#include "Plex/Track.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class LibraryFacts;
class PlayerPort;

class TrackListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the view models that list songs")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool showArt READ showArt WRITE setShowArt NOTIFY showArtChanged)
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole, // the given subtitle, else the artist when art shows, else empty
        ThumbRole,
        NumberRole, // 0 when the row has none
        CurrentRole,
        PlayingRole,    // current and play is wanted
        StemTagRole,    // empty: no tag
        ProgressRole,   // -1 when no download runs
        DownloadedRole, // the done mark (never together with a progress)
        RatingKeyRole,
    };
    Q_ENUM(Role)

    struct Entry {
        Track track;
        std::optional<int> number;       // a leading number, as on an album page
        std::optional<QString> subtitle; // a second line chosen by the screen
    };

    TrackListModel(PlayerPort *player, LibraryFacts *facts, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setEntries(const QList<Entry> &entries);
    void setTracks(QList<Track> tracks);
    // New second lines for the rows there are, one per row: only the rows whose line changed are told.
    void setSubtitles(const QList<std::optional<QString>> &subtitles);
    // More rows after the last, without a number or subtitle of their own.
    void appendTracks(QList<Track> tracks);
    // Room for `rows` rows in all, made before pages arrive: the rows and the key index would otherwise
    // be moved or rebuilt as they grow, stalls of tens of milliseconds past 65 536 rows.
    void reserve(int rows);
    const QList<Track> &tracks() const { return tracks_; }
    const Track &track(int row) const { return tracks_.at(row); }
    int count() const { return int(tracks_.size()); }
    bool showArt() const { return showArt_; }
    void setShowArt(bool on);
    // The rows of a rating key, in order.
    QList<int> rowsOf(const QString &ratingKey) const;

signals:
    void countChanged();
    void showArtChanged();

private:
    void install(QList<Track> tracks, QList<std::optional<int>> numbers, QList<std::optional<QString>> subtitles);
    void signalKey(const QString &ratingKey, const QList<int> &roles);
    void signalAll(int role);
    void onCurrent();
    void onPlayWhenReady();

    QPointer<PlayerPort> player_;
    QPointer<LibraryFacts> facts_;
    QList<Track> tracks_;
    QList<std::optional<int>> numbers_;       // empty, or one per track
    QList<std::optional<QString>> subtitles_; // empty, or one per track
    // Lists at least this long are let go on the thread pool, and have their key index made there.
    static constexpr int onPool = 2000;
    // The rows of reserved room mapped ahead of the last row (about half a megabyte).
    static constexpr int mappedAhead = 1000;
    void mapAhead();
    const Track *roomAt_ = nullptr; // where the rows were when room for roomRows_ of them was reserved
    qsizetype roomRows_ = 0;
    // The rows of each rating key as chains: a key's first row, then each row's next row of the same key
    // (-1 ends it); its last row is where an appended row joins. One entry per key: one lookup per row.
    struct KeyIndex {
        struct Chain {
            int first = -1;
            int last = -1;
        };
        QHash<QString, Chain> chains;
        std::vector<int> next;
        void link(const QList<Track> &tracks, int from);
    };
    static KeyIndex indexOf(const QList<Track> &tracks);
    // The index; null while a long list's is still being made on the pool (then it is taken once made).
    const KeyIndex *keyIndex() const;
    // Waits for the index being made: the rows are about to change.
    void settleIndex();
    static void releaseLater(QList<Track> tracks, KeyIndex index, QFuture<KeyIndex> indexing);

    mutable KeyIndex index_;
    mutable QFuture<KeyIndex> indexing_; // holds a copy of the rows until it is made
    mutable bool indexPending_ = false;
    QString current_;
    bool showArt_ = false;
};
