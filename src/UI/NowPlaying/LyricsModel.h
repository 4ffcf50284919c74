#pragma once
// The lyrics panel: the current song's lyrics as rows (synced lines follow the position, plain lines
// do not), the loading state and message, and the karaoke vocals rows. Each new song starts one fetch;
// an answer for a song no longer current is dropped. While synced lyrics show, the position is read
// every 150 ms and `at` changes only when the current line does. GUI thread.
#include "Playback/Lyrics.h"
#include "Plex/Track.h"
#include "UI/NowPlaying/NowPlayingDeps.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class Delays;
class PlayerPort;
class Settings;

class LyricsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/services/PlayerPort.h")
    Q_PROPERTY(PlayerPort *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool synced READ synced NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged) // empty while lines or the spinner show
    Q_PROPERTY(int at READ at NOTIFY atChanged)
    Q_PROPERTY(bool karaokeRows READ karaokeRows NOTIFY karaokeChanged)
    Q_PROPERTY(int vocals READ vocals NOTIFY karaokeChanged) // 0 On, 1 Soft, 2 Off
    Q_PROPERTY(bool softRow READ softRow NOTIFY karaokeChanged)
    Q_PROPERTY(int softDb READ softDb NOTIFY karaokeChanged)
    Q_PROPERTY(QString softText READ softText NOTIFY karaokeChanged)
public:
    enum Role { TextRole = Qt::UserRole + 1, MsRole, CurrentRole };
    using Fetch = NowPlayingDeps::Fetch;
    static constexpr int pollMs = 150;
    static constexpr qint64 leadMs = 250;

    // QML: the installed App's settings and timers, and the program's lyrics source.
    explicit LyricsModel(QObject *parent = nullptr);
    // Tests: a fake source and hand-driven delays.
    LyricsModel(NowPlayingDeps deps, PlayerPort *player, QObject *parent = nullptr);
    ~LyricsModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    PlayerPort *player() const { return player_; }
    void setPlayer(PlayerPort *player);
    bool loading() const { return loading_; }
    bool synced() const { return lyrics_ && lyrics_->synced; }
    QString message() const;
    int at() const { return at_; }
    bool karaokeRows() const;
    int vocals() const;
    bool softRow() const { return karaokeRows() && vocals() == 1; }
    int softDb() const;
    QString softText() const { return dbText(softDb()); }

    // The last line whose time is at most `positionMs` + 250; -1 before the first.
    static int currentLine(const QList<LyricLine> &lines, qint64 positionMs);
    // "−12 dB", with the minus sign.
    static QString dbText(int db);
    // A line as shown: "♪" for an empty one.
    static QString lineText(const QString &text);

    Q_INVOKABLE void seekTo(int row);
    Q_INVOKABLE void chooseVocals(int vocals);
    Q_INVOKABLE void setSoftness(double db);

signals:
    void playerChanged();
    void stateChanged();
    void atChanged();
    void karaokeChanged();

private:
    void trackChanged();
    QCoro::Task<> follow(quint64 generation, Track track);
    void poll(quint64 generation);
    void setAt(int at);

    QPointer<PlayerPort> player_;
    Settings *settings_ = nullptr;
    Fetch fetch_;
    Delays *delays_ = nullptr;
    QString key_;
    quint64 generation_ = 0;
    bool loading_ = false;
    bool unreachable_ = false; // the last lookup got no answer from the service
    std::optional<Lyrics> lyrics_;
    int at_ = -1;
};
