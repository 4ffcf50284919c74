#pragma once
// The one now-playing screen of the car display: the song with its artwork, progress and times, the
// player's custom buttons and the Up Next button. Shared by every connection. GUI thread.
#include "System/CarTemplate.h"

#include <QList>
#include <QVariantList>
#include <functional>

struct CarNowPlayingButton {
    enum class Kind { image, shuffle, repeat };
    Kind kind = Kind::image;
    QString image; // symbol name, for image buttons
    bool selected = false;
    std::function<void()> action;
};

class CarNowPlayingTemplate : public CarTemplate {
    Q_OBJECT
    Q_PROPERTY(QVariantList buttons READ buttonList NOTIFY changed)
    Q_PROPERTY(bool upNextEnabled READ upNextEnabled NOTIFY changed)
    Q_PROPERTY(QString songTitle READ songTitle NOTIFY changed)
    Q_PROPERTY(QString songArtist READ songArtist NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(QString songThumb READ songThumb NOTIFY changed)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY changed)
public:
    // Told of a tap on Up Next.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void upNextTapped() = 0;
    };

    using CarTemplate::CarTemplate;
    static CarNowPlayingTemplate &shared() {
        static CarNowPlayingTemplate one;
        return one;
    }
    QString kind() const override { return QStringLiteral("nowPlaying"); }
    bool adoptable() const override { return false; }

    const QList<CarNowPlayingButton> &buttons() const { return buttons_; }
    void updateButtons(QList<CarNowPlayingButton> buttons) {
        buttons_ = std::move(buttons);
        emit changed();
    }
    // The current song, as the window shows it above the buttons.
    QString songTitle() const { return songTitle_; }
    QString songArtist() const { return songArtist_; }
    // Its artwork reference (a library thumb; empty for none) and its length in ms (0 when unknown).
    QString songThumb() const { return songThumb_; }
    qint64 durationMs() const { return durationMs_; }
    void setSong(const QString &title, const QString &artist, const QString &thumb = {}, qint64 durationMs = 0) {
        if (songTitle_ == title && songArtist_ == artist && songThumb_ == thumb && durationMs_ == durationMs)
            return;
        songTitle_ = title;
        songArtist_ = artist;
        songThumb_ = thumb;
        durationMs_ = durationMs;
        emit changed();
    }
    // Where playback is now, read by the window while it shows (0 without a player).
    void setPosition(std::function<qint64()> position) { position_ = std::move(position); }
    Q_INVOKABLE qint64 positionMs() const { return position_ ? position_() : 0; }
    // The transport around the buttons: whether play is wanted, and what its taps run.
    bool playing() const { return playing_; }
    void setPlaying(bool on) {
        if (playing_ == on)
            return;
        playing_ = on;
        emit changed();
    }
    void setTransport(std::function<void()> togglePlay, std::function<void(bool forward)> skip) {
        togglePlay_ = std::move(togglePlay);
        skip_ = std::move(skip);
    }
    // Copies run, as for the buttons: what they start may set the transport again.
    Q_INVOKABLE void togglePlay() {
        if (const std::function<void()> run = togglePlay_)
            run();
    }
    Q_INVOKABLE void skip(bool forward) {
        if (const std::function<void(bool)> run = skip_)
            run(forward);
    }

    bool upNextEnabled() const { return upNextEnabled_; }
    void setUpNextEnabled(bool on) {
        upNextEnabled_ = on;
        emit changed();
    }
    bool albumArtistEnabled() const { return albumArtistEnabled_; }
    void setAlbumArtistEnabled(bool on) { albumArtistEnabled_ = on; }

    void addObserver(Observer *o) {
        if (!observers_.contains(o))
            observers_ << o;
    }
    void removeObserver(Observer *o) { observers_.removeAll(o); }
    int observerCount() const { return int(observers_.size()); }

    Q_INVOKABLE void tapButton(int i) {
        if (i < 0 || i >= buttons_.size())
            return;
        // A copy runs: the action may change the player, whose news rebuilds the buttons, and so this
        // one, while it still runs.
        const std::function<void()> action = buttons_[i].action;
        if (action)
            action();
    }
    Q_INVOKABLE void tapUpNext() {
        const auto observers = observers_;
        for (Observer *o : observers)
            o->upNextTapped();
    }
    // For the window: [{kind, image, selected}].
    QVariantList buttonList() const {
        QVariantList out;
        for (const CarNowPlayingButton &b : buttons_) {
            const QString kind = b.kind == CarNowPlayingButton::Kind::image     ? QStringLiteral("image")
                                 : b.kind == CarNowPlayingButton::Kind::shuffle ? QStringLiteral("shuffle")
                                                                                : QStringLiteral("repeat");
            out << QVariantMap{{QStringLiteral("kind"), kind},
                               {QStringLiteral("image"), b.image},
                               {QStringLiteral("selected"), b.selected}};
        }
        return out;
    }

signals:
    void changed();

private:
    QList<CarNowPlayingButton> buttons_;
    bool upNextEnabled_ = false;
    bool playing_ = false;
    std::function<void()> togglePlay_;
    std::function<void(bool)> skip_;
    QString songTitle_, songArtist_, songThumb_;
    qint64 durationMs_ = 0;
    std::function<qint64()> position_;
    bool albumArtistEnabled_ = true;
    QList<Observer *> observers_;
};
