#include "UI/Settings/SettingsRootModel.h"
#include "Cache/MediaCache.h"
#include "Core/Settings.h"
#include "EQ/EqController.h"
#include "Plex/ServerList.h"
#include "Stems/StemServer.h"
#include "UI/Components/formats/Formats.h"
#include "UI/Components/services/App.h"
#include "UI/Settings/DeviceName.h"
#include "UI/Settings/SettingsText.h"

#include <QMetaProperty>
#include <algorithm>
#include <cmath>

namespace {
SettingsRootModel::Sources settingsRootSources() {
    SettingsRootModel::Sources s;
    if (const App *app = App::instance()) {
        s.settings = app->settings();
        s.stems = app->stems();
        s.cachedBytes = app->services().cachedBytes;
        s.eq = app->services().eq;
        s.cache = app->cache();
        s.equaliser = app->equaliser();
        s.crossfadeChanged = app->services().crossfadeChanged;
        s.setKaraokeSoftDb = app->services().setKaraokeSoftDb;
        s.stemColor = app->services().stemColor;
    }
    s.device = DeviceName::current();
    return s;
}
} // namespace

SettingsRootModel::SettingsRootModel(QObject *parent) : SettingsRootModel(settingsRootSources(), parent) {}

SettingsRootModel::SettingsRootModel(Sources sources, QObject *parent) : QObject(parent), s_(std::move(sources)) {
    if (s_.settings) {
        // Every stored value this page shows: one signal for the page.
        const QMetaObject *mo = s_.settings->metaObject();
        const QMetaMethod emitter = metaObject()->method(metaObject()->indexOfSignal("changed()"));
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
            if (mo->property(i).hasNotifySignal())
                connect(s_.settings, mo->property(i).notifySignal(), this, emitter);
    }
    if (s_.stems)
        connect(s_.stems, &StemServer::statusChanged, this, &SettingsRootModel::readStatus);
    // The size and the equaliser change while the page shows (a download, the equaliser screen beside it).
    if (s_.cache)
        connect(s_.cache, &MediaCache::usageChanged, this, &SettingsRootModel::reload);
    if (s_.equaliser) {
        connect(s_.equaliser, &EqController::stateChanged, this, &SettingsRootModel::reload);
        connect(s_.equaliser, &EqController::activeChanged, this, &SettingsRootModel::reload);
    }
    readStatus();
    reload();
}

void SettingsRootModel::readStatus() {
    status_ = s_.stems ? s_.stems->status() : StemServerStatus::off();
    stemDetail_ = SettingsText::stemDetail(status_);
    emit changed();
}

void SettingsRootModel::reload() {
    cached_ = s_.cachedBytes ? s_.cachedBytes() : 0;
    eq_ = s_.eq ? s_.eq() : std::pair<bool, QString>{false, {}};
    emit changed();
}

QString SettingsRootModel::qualityName(SettingEnums::StemQuality quality) {
    using Q = SettingEnums::StemQuality;
    switch (quality) {
    case Q::Lossless:
        return QStringLiteral("Lossless");
    case Q::High:
        return QStringLiteral("High");
    case Q::Standard:
        return QStringLiteral("Standard");
    case Q::Saver:
        break;
    }
    return QStringLiteral("Data Saver");
}

QString SettingsRootModel::themeName(SettingEnums::ThemeMode theme) {
    using T = SettingEnums::ThemeMode;
    switch (theme) {
    case T::Black:
        return QStringLiteral("Black");
    case T::Dark:
        return QStringLiteral("Dark");
    case T::White:
        break;
    }
    return QStringLiteral("White");
}

QString SettingsRootModel::eqText(bool enabled, const QString &activeName) {
    if (!enabled)
        return QStringLiteral("Off");
    return activeName.isEmpty() ? QStringLiteral("On") : activeName;
}

QString SettingsRootModel::appVersion() const { return SettingsText::appVersion(); }

QString SettingsRootModel::musicDetail() const {
    return s_.settings ? SettingsText::musicDetail(ServerList::servers(*s_.settings)) : SettingsText::musicDetail({});
}

bool SettingsRootModel::musicOn() const { return s_.settings && ServerList::libraryReady(*s_.settings); }

QString SettingsRootModel::deviceDetail() const {
    QString text = Formats::gb(cached_) + QStringLiteral(" cached");
    if (wifiOnly())
        text += QStringLiteral(", downloads on Wi-Fi");
    return text;
}

QString SettingsRootModel::stemEditorValue() const {
    return s_.settings && !s_.settings->lockedPreset().isEmpty() ? QStringLiteral("Locked") : QString();
}

QString SettingsRootModel::qualityValue() const {
    return qualityName(s_.settings ? s_.settings->stemQuality() : SettingEnums::StemQuality::High);
}

QString SettingsRootModel::eqValue() const { return eqText(eq_.first, eq_.second); }

QString SettingsRootModel::themeValue() const {
    return themeName(s_.settings ? s_.settings->theme() : SettingEnums::ThemeMode::Black);
}

bool SettingsRootModel::keepStemMix() const { return s_.settings && s_.settings->keepStemMix(); }
void SettingsRootModel::setKeepStemMix(bool on) {
    if (s_.settings)
        s_.settings->setKeepStemMix(on);
}

int SettingsRootModel::precacheCount() const { return s_.settings ? s_.settings->precacheCount() : 0; }
void SettingsRootModel::setPrecacheCount(int count) {
    if (s_.settings)
        s_.settings->setPrecacheCount(std::clamp(count, 0, 50));
}
QString SettingsRootModel::precacheText() const {
    const int n = precacheCount();
    return n == 0 ? QStringLiteral("Off") : QString::number(n) + QStringLiteral(" songs");
}

bool SettingsRootModel::wifiOnly() const { return s_.settings && s_.settings->downloadsWifiOnly(); }
void SettingsRootModel::setWifiOnly(bool on) {
    if (s_.settings)
        s_.settings->setDownloadsWifiOnly(on);
}

int SettingsRootModel::crossfadeSec() const { return s_.settings ? s_.settings->crossfadeSec() : 0; }
void SettingsRootModel::setCrossfadeSec(int sec) {
    if (!s_.settings)
        return;
    // Stored first: the player reads the new length when told.
    s_.settings->setCrossfadeSec(std::clamp(sec, 0, 12));
    if (s_.crossfadeChanged)
        s_.crossfadeChanged();
}

QStringList SettingsRootModel::crossfadeChoices() const {
    QStringList out{QStringLiteral("Off")};
    for (int s = 1; s <= 12; ++s)
        out << QString::number(s) + QStringLiteral(" s");
    return out;
}

bool SettingsRootModel::sweetFades() const { return s_.settings && s_.settings->sweetFades(); }
void SettingsRootModel::setSweetFades(bool on) {
    if (!s_.settings)
        return;
    s_.settings->setSweetFades(on);
    if (s_.crossfadeChanged)
        s_.crossfadeChanged();
}

int SettingsRootModel::softDb() const { return s_.settings ? s_.settings->karaokeSoftDb() : -12; }
void SettingsRootModel::setSoftDb(double db) {
    if (!std::isfinite(db) || !s_.settings)
        return;
    const int level = int(std::lround(std::clamp(db, -30.0, -3.0)));
    if (s_.setKaraokeSoftDb)
        s_.setKaraokeSoftDb(level); // the player stores it and applies it while singing softly
    else
        s_.settings->setKaraokeSoftDb(level);
}

QColor SettingsRootModel::stemColor(const QString &name) const {
    return QColor::fromRgb(s_.stemColor ? s_.stemColor(name) : 0x8E8E93);
}
