#pragma once
// The internet radio player as the screens see it: the set station and the play flag, changed by its
// commands, each logged in `calls`. Playing a station tunes in to its address as a stream player does,
// counting the bytes that arrive in `received`. Test thread.
#include "UI/Components/services/RadioPort.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class FakeRadio final : public RadioPort {
public:
    using RadioPort::RadioPort;
    QStringList calls;
    qint64 received = 0; // stream bytes of the stations played

    std::optional<WebStation> station() const override { return station_; }
    bool playing() const override { return playing_; }
    void play(const WebStation &s) override {
        calls << QStringLiteral("play ") + s.id;
        const QUrl url(s.url);
        if (!url.isValid() || url.host().isEmpty())
            return;
        station_ = s;
        playing_ = true;
        tuneIn(url);
        emit stationChanged();
        emit playingChanged();
    }
    void toggle() override {
        calls << QStringLiteral("toggle");
        if (!station_)
            return;
        playing_ = !playing_;
        emit playingChanged();
    }
    void stop() override {
        calls << QStringLiteral("stop");
        if (stream_)
            stream_->abort();
        station_.reset();
        playing_ = false;
        emit stationChanged();
        emit playingChanged();
    }
    // Sets the station without a call, as a play from elsewhere would.
    void set(const std::optional<WebStation> &s, bool playing) {
        station_ = s;
        playing_ = playing;
        emit stationChanged();
        emit playingChanged();
    }

private:
    void tuneIn(const QUrl &url) {
        if (stream_)
            stream_->abort();
        if (url.scheme() != QLatin1String("http"))
            return; // the stored demo stations name hosts that do not exist
        QNetworkReply *reply = net_.get(QNetworkRequest(url));
        stream_ = reply;
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [this, reply] { received += reply->readAll().size(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    QNetworkAccessManager net_;
    QPointer<QNetworkReply> stream_;
    std::optional<WebStation> station_;
    bool playing_ = false;
};
