/*
 * Backs the page that switches the stem server on or off, edits its address and token, and
 * connects. Typing changes only url_ and token_; connectServer writes them tidied to the store and
 * then refreshes. The status rows keep no copy: each getter asks the stem server, whose signals
 * are passed on as changed(). The refresh is a coroutine that can outlast the model, so it checks
 * for that after its wait.
 */
#include "UI/Settings/StemServerModel.h"
#include "Core/Settings.h"
#include "Stems/StemServer.h"
#include "UI/Settings/SettingsText.h"

#include <QPointer>

StemServerModel::StemServerModel(QObject *parent) : StemServerModel(SettingsDeps::fromApp(), parent) {}

StemServerModel::StemServerModel(SettingsDeps deps, QObject *parent) : QObject(parent), d_(std::move(deps)) {
    if (d_.settings) {
        // Read once here; a later change of the stored address or token doesn't replace what is
        // being edited.
        url_ = d_.settings->stemUrl();
        token_ = d_.settings->stemToken();
        connect(d_.settings, &Settings::stemServerOffChanged, this, &StemServerModel::changed);
    }
    if (d_.stems)
        for (auto signal : {&StemServer::statusChanged, &StemServer::liveLineChanged, &StemServer::failedChanged})
            connect(d_.stems, signal, this, &StemServerModel::changed);
}

// A QPointer turns null only in QObject's own destructor, which runs later; the flag covers the
// time until then.
StemServerModel::~StemServerModel() { closed_ = true; }

bool StemServerModel::on() const { return d_.settings && !d_.settings->stemServerOff(); }

void StemServerModel::setOn(bool on) {
    // Choosing the present state again neither writes nor refreshes.
    if (!d_.settings || on == this->on())
        return;
    d_.settings->setStemServerOff(!on);
    refreshTask(false);
}

void StemServerModel::setUrl(const QString &url) {
    if (url != url_) {
        url_ = url; // kept as typed; stored cleaned by a connect
        emit changed();
    }
}

void StemServerModel::setToken(const QString &token) {
    if (token != token_) {
        token_ = token;
        emit changed();
    }
}

QString StemServerModel::urlPlaceholder() const {
    // The stored address's default, read from the settings table itself.
    using SettingEnums::Accent;
    using SettingEnums::StemQuality;
    using SettingEnums::ThemeMode;
    QString out;
// The settings table expands this once per row, and only the row with the key "stemUrl" sets the
// result. The enum names brought in above are for rows whose fallback uses them.
#define QUAVORA_STEM_URL_DEFAULT(kind, type, property, setter, key, fallback, limit, where)                            \
    if (QLatin1String(key) == QLatin1String("stemUrl"))                                                                \
        out = QVariant::fromValue(fallback).toString();
    QUAVORA_SETTING_KEYS(QUAVORA_STEM_URL_DEFAULT)
#undef QUAVORA_STEM_URL_DEFAULT
    return out;
}

void StemServerModel::connectServer() {
    if (!d_.settings)
        return;
    d_.settings->setStemUrl(SettingsText::clean(url_));
    d_.settings->setStemToken(SettingsText::trim(token_));
    // A counter, not a flag: with two connects running, busy() stays true until both have ended.
    ++busy_;
    emit changed();
    refreshTask(true);
}

QCoro::Task<> StemServerModel::refreshTask(bool toast) {
    // Taken before the wait, since the model may be destroyed during it and `this` must not be
    // used then.
    QPointer<StemServerModel> self(this);
    if (StemServer *stems = d_.stems)
        co_await stems->refresh(true);
    // A refresh from setOn leaves here as well: it never raised busy_, so it must not lower it,
    // and it shows no message.
    if (!self || self->closed_ || !toast)
        co_return;
    --busy_;
    emit changed();
    // Without a stem server there was no wait, and the result is "Couldn't connect".
    if (d_.stems && d_.stems->status().kind == StemServerStatus::Kind::online)
        emit hud(QStringLiteral("Connected"), QStringLiteral("checkmark"));
    else
        emit hud(QStringLiteral("Couldn't connect"), QStringLiteral("exclamationmark.triangle"));
}

namespace {
StemServerStatus statusOf(const StemServer *stems) { return stems ? stems->status() : StemServerStatus::off(); }
const QString dash = QStringLiteral("\u2014");
} // namespace

QString StemServerModel::connection() const {
    switch (statusOf(d_.stems).kind) {
    case StemServerStatus::Kind::online:
        return QStringLiteral("Online");
    case StemServerStatus::Kind::offline:
        return QStringLiteral("Offline");
    case StemServerStatus::Kind::unknown:
        return QStringLiteral("Checking");
    case StemServerStatus::Kind::off:
        break;
    }
    return QStringLiteral("Off");
}

QString StemServerModel::songs() const {
    const StemServerStatus s = statusOf(d_.stems);
    if (s.kind == StemServerStatus::Kind::online)
        return QString::number(s.tracks);
    // Offline, the count is of the tracks kept locally, so 12 reads "12 (cached)".
    if (s.kind == StemServerStatus::Kind::offline)
        return QString::number(s.cachedTracks) + QStringLiteral(" (cached)");
    return dash;
}

QString StemServerModel::daemon() const {
    if (!d_.stems)
        return QStringLiteral("Idle");
    // A live line comes first, then the number of failures, then "Idle".
    const QString live = d_.stems->liveLineText();
    if (!live.isEmpty())
        return live;
    const auto failed = d_.stems->failed().size();
    return failed > 0 ? QString::number(failed) + QStringLiteral(" failed") : QStringLiteral("Idle");
}

QString StemServerModel::opus() const {
    const StemServerStatus s = statusOf(d_.stems);
    // Whether transcoding works is shown only while the server is online.
    if (s.kind != StemServerStatus::Kind::online)
        return dash;
    return s.transcode ? QStringLiteral("Available") : QStringLiteral("No ffmpeg");
}

bool StemServerModel::offline() const { return statusOf(d_.stems).kind == StemServerStatus::Kind::offline; }

// The reason is passed on only while offline and is empty in the other states.
QString StemServerModel::error() const { return offline() ? statusOf(d_.stems).reason : QString(); }
