/*
 * Gives the settings root page its values and writes back the rows it can change. Stored values
 * are read from the store on each call, while the stem status, the cached size and the equaliser
 * state are copies taken by readStatus and reload. Each source of change ends in the one changed()
 * signal, so the page reads all its notifying properties again together. The setters emit nothing
 * themselves: the page follows through the store's own notify signals. Without a store the getters
 * return fixed values and the setters do nothing.
 */
#include "UI/Settings/SettingsRootModel.h"
#include "Cache/MediaCache.h"
#include "Core/Settings.h"
#include "EQ/EqController.h"
#include "Plex/ServerList.h"
#include "Stems/StemServer.h"
#include "UI/Components/formats/Formats.h"
#include "UI/Settings/DeviceName.h"
#include "UI/Settings/SettingsText.h"

#include <QMetaProperty>
#include <algorithm>
#include <cmath>

SettingsRootModel::SettingsRootModel(QObject *parent)
    : SettingsRootModel(SettingsDeps::fromApp(), DeviceName::current(), parent) {}

SettingsRootModel::SettingsRootModel(SettingsDeps deps, QString device, QObject *parent)
    : QObject(parent), d_(std::move(deps)), device_(std::move(device)) {
    if (d_.settings) {
        // Every stored value this page shows: one signal for the page.
        const QMetaObject *mo = d_.settings->metaObject();
        // connect pairs a signal given as a QMetaMethod only with another QMetaMethod, so
        // changed() is looked up by its signature. It takes no arguments and therefore fits a
        // notify signal with any arguments.
        const QMetaMethod emitter = metaObject()->method(metaObject()->indexOfSignal("changed()"));
        // Starting at propertyOffset() skips inherited properties such as objectName.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
            if (mo->property(i).hasNotifySignal())
                connect(d_.settings, mo->property(i).notifySignal(), this, emitter);
    }
    if (d_.stems)
        connect(d_.stems, &StemServer::statusChanged, this, &SettingsRootModel::readStatus);
    // The size and the equaliser change while the page shows (a download, the equaliser screen beside it).
    if (d_.cache)
        connect(d_.cache, &MediaCache::usageChanged, this, &SettingsRootModel::reload);
    if (d_.equaliser) {
        connect(d_.equaliser, &EqController::stateChanged, this, &SettingsRootModel::reload);
        connect(d_.equaliser, &EqController::activeChanged, this, &SettingsRootModel::reload);
    }
    readStatus();
    reload();
}

void SettingsRootModel::readStatus() {
    // The status and its text are taken together, so stemOn and stemDetail agree.
    status_ = d_.stems ? d_.stems->status() : StemServerStatus::off();
    stemDetail_ = SettingsText::stemDetail(status_);
    emit changed();
}

void SettingsRootModel::reload() {
    // Both hooks may be empty, which reads as nothing cached and the equaliser off.
    cached_ = d_.cachedBytes ? d_.cachedBytes() : 0;
    eq_ = d_.eq ? d_.eq() : std::pair<bool, QString>{false, {}};
    emit changed();
}

QString SettingsRootModel::qualityName(SettingEnums::StemQuality quality) {
    using Q = SettingEnums::StemQuality;
    // There is no default label, so the compiler can warn when a quality is added; the last name
    // is returned after the switch.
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
    // Enabled with "Rock" gives "Rock", enabled without a name gives "On".
    return activeName.isEmpty() ? QStringLiteral("On") : activeName;
}

QString SettingsRootModel::appVersion() const { return SettingsText::appVersion(); }

QString SettingsRootModel::musicDetail() const {
    return d_.settings ? SettingsText::musicDetail(ServerList::servers(*d_.settings)) : SettingsText::musicDetail({});
}

bool SettingsRootModel::musicOn() const { return d_.settings && ServerList::libraryReady(*d_.settings); }

QString SettingsRootModel::deviceDetail() const {
    QString text = Formats::gb(cached_) + QStringLiteral(" cached");
    if (wifiOnly())
        text += QStringLiteral(", downloads on Wi-Fi");
    return text;
}

QString SettingsRootModel::stemEditorValue() const {
    return d_.settings && !d_.settings->lockedPreset().isEmpty() ? QStringLiteral("Locked") : QString();
}

QString SettingsRootModel::qualityValue() const {
    return qualityName(d_.settings ? d_.settings->stemQuality() : SettingEnums::StemQuality::High);
}

QString SettingsRootModel::eqValue() const { return eqText(eq_.first, eq_.second); }

QString SettingsRootModel::themeValue() const {
    return themeName(d_.settings ? d_.settings->theme() : SettingEnums::ThemeMode::Black);
}

bool SettingsRootModel::keepStemMix() const { return d_.settings && d_.settings->keepStemMix(); }
void SettingsRootModel::setKeepStemMix(bool on) {
    if (d_.settings)
        d_.settings->setKeepStemMix(on);
}

int SettingsRootModel::precacheCount() const { return d_.settings ? d_.settings->precacheCount() : 0; }
void SettingsRootModel::setPrecacheCount(int count) {
    // A count of 80 is stored as 50 and -3 as 0, which precacheText shows as "Off".
    if (d_.settings)
        d_.settings->setPrecacheCount(std::clamp(count, 0, 50));
}
QString SettingsRootModel::precacheText() const {
    const int n = precacheCount();
    return n == 0 ? QStringLiteral("Off") : QString::number(n) + QStringLiteral(" songs");
}

bool SettingsRootModel::wifiOnly() const { return d_.settings && d_.settings->downloadsWifiOnly(); }
void SettingsRootModel::setWifiOnly(bool on) {
    if (d_.settings)
        d_.settings->setDownloadsWifiOnly(on);
}

int SettingsRootModel::crossfadeSec() const { return d_.settings ? d_.settings->crossfadeSec() : 0; }
void SettingsRootModel::setCrossfadeSec(int sec) {
    if (!d_.settings)
        return;
    // Stored first: the player reads the new length when told.
    d_.settings->setCrossfadeSec(std::clamp(sec, 0, 12));
    if (d_.crossfadeChanged)
        d_.crossfadeChanged();
}

QStringList SettingsRootModel::crossfadeChoices() const {
    QStringList out{QStringLiteral("Off")};
    // The position in the list equals the seconds: entry 0 is "Off" and entry 5 is "5 s". The
    // upper end must stay the same as the limit in setCrossfadeSec.
    for (int s = 1; s <= 12; ++s)
        out << QString::number(s) + QStringLiteral(" s");
    return out;
}

bool SettingsRootModel::sweetFades() const { return d_.settings && d_.settings->sweetFades(); }
void SettingsRootModel::setSweetFades(bool on) {
    if (!d_.settings)
        return;
    // Stored before the hook runs, as in setCrossfadeSec.
    d_.settings->setSweetFades(on);
    if (d_.crossfadeChanged)
        d_.crossfadeChanged();
}

int SettingsRootModel::softDb() const { return d_.settings ? d_.settings->karaokeSoftDb() : -12; }
void SettingsRootModel::setSoftDb(double db) {
    // NaN would pass through std::clamp unchanged and has no meaningful rounding, so values that
    // aren't finite are dropped first.
    if (!std::isfinite(db) || !d_.settings)
        return;
    // -7.6 becomes -8 and -40 becomes -30.
    const int level = int(std::lround(std::clamp(db, -30.0, -3.0)));
    if (d_.setKaraokeSoftDb)
        d_.setKaraokeSoftDb(level); // the player stores it and applies it while singing softly
    else
        d_.settings->setKaraokeSoftDb(level);
}

QColor SettingsRootModel::stemColor(const QString &name) const {
    // fromRgb ignores the alpha bits, so a plain 0xRRGGBB value gives an opaque colour.
    return QColor::fromRgb(d_.stemColor ? d_.stemColor(name) : 0x8E8E93);
}
