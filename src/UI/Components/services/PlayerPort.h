#pragma once
// What the screens' shell reads of the player: the current item's key and thumb, the play flag, the
// karaoke switch, the live mix and the messages for the listener; the queue's position and length, the
// saved song mixes and insertion for the menus; for the now-playing screen the current song, the
// transport state, the quality badge, the output route and the waveform's bar values, and the player's
// commands. The player's adapter implements it. GUI thread.
#include "Playback/OutputHealth.h"
#include "Playback/QueueItem.h"
#include "Playback/SourceKind.h"
#include "Playback/StemSetting.h"
#include "Plex/Track.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class PlayerPort : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the player's port comes from the program")
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY currentChanged)
    Q_PROPERTY(QString currentKey READ currentKey NOTIFY currentChanged)
    Q_PROPERTY(QString currentThumb READ currentThumb NOTIFY currentChanged)
    Q_PROPERTY(bool playWhenReady READ playWhenReady NOTIFY playWhenReadyChanged)
    Q_PROPERTY(bool karaoke READ karaoke NOTIFY karaokeChanged)
    // The now-playing screen: values the implementation keeps up to date through the setters below.
    Q_PROPERTY(QString title READ title NOTIFY trackChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY trackChanged)
    Q_PROPERTY(QString artistKey READ artistKey NOTIFY trackChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY transportChanged)
    Q_PROPERTY(bool shuffle READ shuffle NOTIFY transportChanged)
    Q_PROPERTY(int repeatMode READ repeatMode NOTIFY transportChanged) // 0 off, 1 all, 2 one
    Q_PROPERTY(double speed READ speed NOTIFY transportChanged)
    Q_PROPERTY(double master READ master NOTIFY masterChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY durationMsChanged)
    Q_PROPERTY(QString badge READ badge NOTIFY badgeChanged) // empty: none
    Q_PROPERTY(QString routeSymbol READ routeSymbol NOTIFY routeChanged)
    Q_PROPERTY(QString routeText READ routeText NOTIFY routeChanged)
    Q_PROPERTY(QList<float> bars READ bars NOTIFY barsChanged) // empty: no waveform data
public:
    using QObject::QObject;

    // The rating key of the current queue item; empty when nothing is current.
    virtual QString currentKey() const = 0;
    // The current track's artwork key; empty when nothing is current or the track has none.
    virtual QString currentThumb() const = 0;
    virtual bool playWhenReady() const = 0;
    virtual bool karaoke() const = 0;
    bool hasCurrent() const { return !currentKey().isEmpty(); }
    // The current queue item's song; none when nothing is current.
    virtual std::optional<Track> currentTrack() const = 0;
    // The current item's position in the queue; -1 when nothing is current.
    virtual int index() const = 0;
    virtual int queueLength() const = 0;
    // Puts the tracks into the queue at `at` (clamped); `mixes`, parallel to `tracks`, are the items' own.
    virtual void insert(int at, const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes) = 0;
    // The mix saved for a song, if any.
    virtual std::optional<Mix> savedMix(const QString &ratingKey) const = 0;

    // The mixer: what the current item plays from, its stems in the player's order ("mix" alone for
    // the original file), the live mix and the song's saved mix. mixStateChanged() covers all four.
    virtual SourceKind source() const = 0;
    virtual QStringList stemNames() const = 0;
    virtual Mix mix() const = 0;
    virtual std::optional<Mix> songMix() const = 0;
    // Per-stem levels of the audio heard now, at most out.size(); false when nothing is heard.
    virtual bool levelsNow(std::vector<float> &out) const = 0;
    virtual void setStemLevel(const QString &stem, float level) = 0;
    virtual void toggleMute(const QString &stem) = 0;
    virtual void toggleSolo(const QString &stem) = 0;
    // Saves (none: removes) the current song's mix.
    virtual void setSongMix(const std::optional<Mix> &mix) = 0;
    // The live mix and the mix carried to following songs, pushed to the engine.
    virtual void applyMix(const Mix &mix) = 0;

    // The play queue; queueChanged() covers it and index().
    virtual QList<QueueItem> queue() const = 0;

    QString title() const { return title_; }
    QString artist() const { return artist_; }
    QString artistKey() const { return artistKey_; }
    bool buffering() const { return buffering_; }
    bool shuffle() const { return shuffle_; }
    int repeatMode() const { return repeatMode_; }
    double speed() const { return speed_; }
    double master() const { return master_; }
    qint64 durationMs() const { return durationMs_; }
    QString badge() const { return badge_; }
    QString routeSymbol() const { return routeSymbol_; }
    QString routeText() const { return routeText_; }
    QList<float> bars() const { return bars_; }

    // For the diagnostics; outputHealthChanged() tells of each new gap.
    virtual OutputHealth outputHealth() const = 0;

    // Read on the position tick, never observed.
    Q_INVOKABLE virtual qint64 positionMs() const = 0;
    Q_INVOKABLE virtual void play() = 0;
    Q_INVOKABLE virtual void pause() = 0;
    Q_INVOKABLE virtual void next() = 0;
    Q_INVOKABLE virtual void previous() = 0;
    Q_INVOKABLE virtual void nextAlbum() = 0;
    Q_INVOKABLE virtual void toggleShuffle() = 0;
    Q_INVOKABLE virtual void cycleRepeat() = 0;
    Q_INVOKABLE virtual void setSpeed(double speed) = 0;
    Q_INVOKABLE virtual void setMaster(double level) = 0;
    Q_INVOKABLE virtual void seek(qint64 ms) = 0;
    Q_INVOKABLE virtual void setKaraoke(bool on) = 0;
    // 0 On, 1 Soft, anything else Off; switches karaoke on, or reshapes it when on.
    Q_INVOKABLE virtual void setKaraokeVocals(int vocals) = 0;
    Q_INVOKABLE virtual void setKaraokeSoftDb(int db, bool engage) = 0;
    // Queue edits by position; out-of-range positions change nothing.
    Q_INVOKABLE virtual void load(int index, qint64 positionMs, bool play) = 0;
    Q_INVOKABLE virtual void move(int from, int to) = 0;
    Q_INVOKABLE virtual void removeAt(int index) = 0;
    Q_INVOKABLE virtual void clearUpNext() = 0;

signals:
    void currentChanged();
    void playWhenReadyChanged();
    void karaokeChanged();
    void mixStateChanged();
    // Any song's saved mix changed.
    void songMixesChanged();
    // Every message the player reports, equal texts included.
    void message(const QString &text);
    void trackChanged();
    void transportChanged();
    void masterChanged();
    void durationMsChanged();
    void badgeChanged();
    void routeChanged();
    void barsChanged();
    void queueChanged();
    void outputHealthChanged();

protected:
    // Each emits its signal only when the value changes.
    void setTrack(const QString &title, const QString &artist, const QString &artistKey);
    void setTransport(bool buffering, bool shuffle, int repeatMode, double speed);
    void setMasterValue(double level);
    void setDurationValue(qint64 ms);
    void setBadge(const QString &badge);
    void setRoute(const QString &symbol, const QString &text);
    void setBars(const QList<float> &bars);

private:
    QString title_, artist_, artistKey_;
    bool buffering_ = false, shuffle_ = false;
    int repeatMode_ = 0;
    double speed_ = 1.0, master_ = 1.0;
    qint64 durationMs_ = 0;
    QString badge_, routeSymbol_, routeText_;
    QList<float> bars_;
};
