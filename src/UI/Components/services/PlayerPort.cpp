/*
 * Holds the now-playing values that the implementation pushes in and QML reads through properties.
 * Each setter compares first and signals only on a change, so repeated pushes of the same state
 * cause no binding updates.
 */
#include "UI/Components/services/PlayerPort.h"
#include "Core/Assign.h"

void PlayerPort::setTrack(const QString &title, const QString &artist, const QString &artistKey) {
    if (title == title_ && artist == artist_ && artistKey == artistKey_)
        return;
    // All three fields are stored before the one signal, so a handler never sees a new title
    // beside the old artist.
    title_ = title;
    artist_ = artist;
    artistKey_ = artistKey;
    emit trackChanged();
}

void PlayerPort::setTransport(bool buffering, bool shuffle, int repeatMode, double speed) {
    // Speed is compared exactly, so even a tiny difference signals all four transport values.
    if (buffering == buffering_ && shuffle == shuffle_ && repeatMode == repeatMode_ && speed == speed_)
        return;
    buffering_ = buffering;
    shuffle_ = shuffle;
    repeatMode_ = repeatMode;
    speed_ = speed;
    emit transportChanged();
}

void PlayerPort::setMasterValue(double level) { assign(this, master_, level, &PlayerPort::masterChanged); }

void PlayerPort::setDurationValue(qint64 ms) { assign(this, durationMs_, ms, &PlayerPort::durationMsChanged); }

void PlayerPort::setBadge(const QString &badge) { assign(this, badge_, badge, &PlayerPort::badgeChanged); }

void PlayerPort::setRoute(const QString &symbol, const QString &text) {
    if (symbol == routeSymbol_ && text == routeText_)
        return;
    routeSymbol_ = symbol;
    routeText_ = text;
    emit routeChanged();
}

void PlayerPort::setBars(const QList<float> &bars) { assign(this, bars_, bars, &PlayerPort::barsChanged); }
