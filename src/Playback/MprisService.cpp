/*
 * Keeps the last published playback state and announces on the session bus only what changed in
 * it. publish() compares the new state with the old, sends one PropertiesChanged for the
 * differences, then checks the position against where it should have run to. Volume travels
 * separately through setVolume(). State is stored even when the bus is absent, so the getters work
 * either way.
 */
#include "Playback/MprisService.h"
#include "Core/Log.h"
#include "Playback/MprisPlayerAdaptor.h"
#include "Playback/MprisRootAdaptor.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <cmath>

namespace {
const QString mprisTag = QStringLiteral("mpris");

// Counts from the first call; only differences between two readings are used.
qint64 monotonicMs() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}
} // namespace

MprisService::MprisService(std::function<qint64()> positionMs, const QString &name, QDBusConnection bus,
                           std::function<qint64()> clockMs, QObject *parent)
    : QObject(parent), bus_(std::move(bus)), positionMs_(std::move(positionMs)),
      clockMs_(clockMs ? std::move(clockMs) : std::function<qint64()>(monotonicMs)) {
    // Both adaptors are children of this object and exist before it is registered, since
    // ExportAdaptors exports what is attached to it.
    new MprisRootAdaptor(this);
    player_ = new MprisPlayerAdaptor(this);
    if (!bus_.isConnected()) {
        Log::i(mprisTag, QStringLiteral("no session bus: media controls are off"));
        return;
    }
    // The object is registered before a name is taken, so a client that sees the name appear finds
    // the interfaces in place.
    if (!bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors)) {
        Log::e(mprisTag, QStringLiteral("cannot register the media controls object"));
        return;
    }
    const QString base = QStringLiteral("org.mpris.MediaPlayer2.") + name;
    const QStringList candidates{base, base + QStringLiteral(".instance") +
                                           QString::number(QCoreApplication::applicationPid())};
    // The plain name is tried first and the one with the process id second; busName_ stays empty
    // if both fail.
    for (const QString &candidate : candidates) {
        if (bus_.registerService(candidate)) {
            busName_ = candidate;
            break;
        }
    }
    if (busName_.isEmpty())
        Log::e(mprisTag, QStringLiteral("cannot take the media controls name ") + base);
}

MprisService::~MprisService() {
    if (!busName_.isEmpty())
        bus_.unregisterService(busName_);
    if (bus_.isConnected())
        bus_.unregisterObject(QString::fromLatin1(objectPath));
}

// Without an item or a callback the position is 0, and a negative reading is raised to 0.
qint64 MprisService::positionMs() const { return state_.item && positionMs_ ? std::max<qint64>(0, positionMs_()) : 0; }

// Holds just what publish() compares. Volume has its own signal, and a running Position would
// differ at every call.
QVariantMap MprisService::properties(const MprisState &s) const {
    return {
        {QStringLiteral("PlaybackStatus"), s.status()},
        {QStringLiteral("LoopStatus"), s.loop},
        {QStringLiteral("Rate"), s.rate},
        {QStringLiteral("MinimumRate"), std::min(s.rate, 1.0)},
        {QStringLiteral("MaximumRate"), std::max(s.rate, 1.0)},
        {QStringLiteral("Shuffle"), s.shuffle},
        {QStringLiteral("Metadata"), s.item ? s.item->metadata() : QVariantMap()},
        {QStringLiteral("CanGoNext"), s.canGoNext},
        {QStringLiteral("CanGoPrevious"), s.canGoPrevious},
        {QStringLiteral("CanSeek"), s.canSeek},
    };
}

void MprisService::setVolume(double volume) {
    // NaN never equals itself, so without the finite check it would be announced on each call.
    if (!std::isfinite(volume) || volume == volume_)
        return;
    volume_ = volume;
    if (!bus_.isConnected())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(objectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(playerInterface) << QVariantMap{{QStringLiteral("Volume"), volume_}} << QStringList();
    bus_.send(signal);
}

void MprisService::publish(const MprisState &next) {
    MprisState s = next;
    if (!std::isfinite(s.rate) || s.rate <= 0)
        s.rate = 1.0; // MPRIS forbids 0; a pause is the status
    // On the first publish the old map is empty, so every property counts as changed and is sent.
    const QVariantMap before = published_ ? properties(state_) : QVariantMap();
    const QVariantMap after = properties(s);
    // The old item, playing flag and rate must be read before state_ is overwritten, as the jump
    // check below needs them.
    const bool sameItem = published_ && state_.item && s.item && state_.item->trackId == s.item->trackId;
    const bool wasPlaying = state_.playing;
    const double oldRate = state_.rate;
    state_ = s;
    published_ = true;

    QVariantMap changed;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    if (!changed.isEmpty() && bus_.isConnected()) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QString::fromLatin1(playerInterface) << changed << QStringList();
        bus_.send(signal);
    }

    // Position is never announced as it runs; a jump away from where it should be is.
    const qint64 now = clockMs_();
    // Reads state_, so it must follow the assignment above: a state without an item gives 0.
    const qint64 position = positionMs();
    if (sameItem) {
        // The old rate applies because it held during the interval. From 10000 ms, 2000 ms at rate
        // 1.5 lead to 13000: a position of 13400 stays quiet, while 20000 emits Seeked with
        // 20000000.
        const qint64 expected = lastPositionMs_ + (wasPlaying ? qint64(double(now - lastAtMs_) * oldRate) : 0);
        if (std::llabs(position - expected) > seekedSlackMs)
            emit player_->Seeked(qlonglong(position) * 1000);
    }
    // Stored on every publish, also for a new item, so the next check measures from here and small
    // drifts do not add up.
    lastPositionMs_ = position;
    lastAtMs_ = now;
}
