#include "Core/Settings.h"
#include "Core/AtomicFile.h"
#include "Core/Log.h"
#include "Core/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString defaultPlexUrl = QStringLiteral("http://192.168.1.2:32400");
const QString defaultStemUrl = QStringLiteral("http://192.168.1.2:8765");
const QString tag = QStringLiteral("settings");

std::optional<QString> asText(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

// A number that is an integer within int's range; anything else does not convert.
std::optional<int> asInt(const QJsonValue &v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(d);
}

std::optional<bool> asBool(const QJsonValue &v) {
    if (v.isBool())
        return v.toBool();
    return std::nullopt;
}

std::optional<double> asDouble(const QJsonValue &v) {
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return v.toDouble();
    return std::nullopt;
}

std::optional<float> asFloat(const QJsonValue &v) {
    const auto d = asDouble(v);
    if (!d || std::fabs(*d) > double(std::numeric_limits<float>::max()))
        return std::nullopt; // outside float's range the conversion is undefined
    return float(*d);
}

using Signal = void (Settings::*)();

const QHash<QString, Signal> &notifySignals() {
    static const QHash<QString, Signal> table = {
        {QStringLiteral("servers"), &Settings::serversJsonChanged},
        {QStringLiteral("plexUrl"), &Settings::plexUrlChanged},
        {QStringLiteral("plexUser"), &Settings::plexUserChanged},
        {QStringLiteral("plexMachineId"), &Settings::plexMachineIdChanged},
        {QStringLiteral("musicSectionTitle"), &Settings::musicSectionTitleChanged},
        {QStringLiteral("stemUrl"), &Settings::stemUrlChanged},
        {QStringLiteral("stemToken"), &Settings::stemTokenChanged},
        {QStringLiteral("stemServerOff"), &Settings::stemServerOffChanged},
        {QStringLiteral("plexAccountToken"), &Settings::plexAccountTokenChanged},
        {QStringLiteral("stemRoots"), &Settings::stemRootsChanged},
        {QStringLiteral("theme"), &Settings::themeChanged},
        {QStringLiteral("accent"), &Settings::accentChanged},
        {QStringLiteral("albumTheme"), &Settings::albumThemeChanged},
        {QStringLiteral("stemQuality"), &Settings::stemQualityChanged},
        {QStringLiteral("cacheLimitGb"), &Settings::cacheLimitGbChanged},
        {QStringLiteral("downloadsWifiOnly"), &Settings::downloadsWifiOnlyChanged},
        {QStringLiteral("downloadSort"), &Settings::downloadSortChanged},
        {QStringLiteral("keepStemMix"), &Settings::keepStemMixChanged},
        {QStringLiteral("masterVolume"), &Settings::masterVolumeChanged},
        {QStringLiteral("tabLayout"), &Settings::tabLayoutChanged},
        {QStringLiteral("karaokeVocals"), &Settings::karaokeVocalsChanged},
        {QStringLiteral("karaokeSoftDb"), &Settings::karaokeSoftDbChanged},
        {QStringLiteral("playbackSpeed"), &Settings::playbackSpeedChanged},
        {QStringLiteral("stemsOnly"), &Settings::stemsOnlyChanged},
        {QStringLiteral("noStems"), &Settings::noStemsChanged},
        {QStringLiteral("precacheCount"), &Settings::precacheCountChanged},
        {QStringLiteral("hiddenNowPlaying"), &Settings::hiddenNowPlayingChanged},
        {QStringLiteral("presets"), &Settings::presetsChanged},
        {QStringLiteral("presetOrder"), &Settings::presetOrderChanged},
        {QStringLiteral("hiddenPresets"), &Settings::hiddenPresetsChanged},
        {QStringLiteral("lockedPreset"), &Settings::lockedPresetChanged},
        {QStringLiteral("webStations"), &Settings::stationsJsonChanged},
        {QStringLiteral("lockScreenMix"), &Settings::lockScreenMixChanged},
        {QStringLiteral("swipeUpQueue"), &Settings::swipeUpQueueChanged},
        {QStringLiteral("acapella"), &Settings::acapellaChanged},
        {QStringLiteral("crossfadeSec"), &Settings::crossfadeSecChanged},
        {QStringLiteral("sweetFades"), &Settings::sweetFadesChanged},
        {QStringLiteral("foldedArtLeft"), &Settings::foldedArtLeftChanged},
        {QStringLiteral("libraryOrder"), &Settings::libraryOrderChanged},
        {QStringLiteral("libraryHidden"), &Settings::libraryHiddenChanged},
        {QStringLiteral("verboseLogging"), &Settings::verboseLoggingChanged},
    };
    return table;
}

} // namespace

const QStringList &Settings::keys() {
    static const QStringList list = {
        QStringLiteral("servers"),          QStringLiteral("plexUrl"),        QStringLiteral("plexToken"),
        QStringLiteral("plexUser"),         QStringLiteral("plexMachineId"),  QStringLiteral("musicSection"),
        QStringLiteral("musicSectionTitle"), QStringLiteral("stemUrl"),       QStringLiteral("stemToken"),
        QStringLiteral("stemServerOff"),    QStringLiteral("plexAccountToken"), QStringLiteral("stemRoots"),
        QStringLiteral("theme"),            QStringLiteral("accent"),         QStringLiteral("albumTheme"),
        QStringLiteral("stemQuality"),      QStringLiteral("cacheLimitGb"),   QStringLiteral("downloadsWifiOnly"),
        QStringLiteral("downloadSort"),     QStringLiteral("keepStemMix"),    QStringLiteral("masterVolume"),
        QStringLiteral("tabLayout"),        QStringLiteral("karaokeVocals"),  QStringLiteral("karaokeSoftDb"),
        QStringLiteral("playbackSpeed"),    QStringLiteral("stemsOnly"),      QStringLiteral("noStems"),
        QStringLiteral("precacheCount"),    QStringLiteral("hiddenNowPlaying"), QStringLiteral("presets"),
        QStringLiteral("presetOrder"),      QStringLiteral("hiddenPresets"),  QStringLiteral("lockedPreset"),
        QStringLiteral("webStations"),      QStringLiteral("lockScreenMix"),  QStringLiteral("swipeUpQueue"),
        QStringLiteral("acapella"),         QStringLiteral("crossfadeSec"),   QStringLiteral("sweetFades"),
        QStringLiteral("foldedArtLeft"),    QStringLiteral("libraryOrder"),   QStringLiteral("libraryHidden"),
    };
    return list;
}

const QStringList &Settings::credentialKeys() {
    static const QStringList list = {QStringLiteral("servers"), QStringLiteral("plexToken"),
                                     QStringLiteral("stemToken"), QStringLiteral("plexAccountToken")};
    return list;
}

bool Settings::isCredential(const QString &key) { return credentialKeys().contains(key); }

// ---- construction

Settings::Settings(const QString &dir, SecretStore *secrets, QObject *parent)
    : QObject(parent), path_(QDir(dir).filePath(QStringLiteral("settings.json"))),
      secrets_(secrets ? secrets : SecretStore::standard()) {
    // No other thread knows this object yet: the loaders run without the write lock, so setters may be
    // called from here on (they take it).
    loadFile();
    loadCredentials();
    loadClientId();
    Log::shared().setVerbose(readBool(QStringLiteral("verboseLogging"), false));
}

Settings::~Settings() = default;

void Settings::loadFile() {
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return; // a fresh installation
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (!doc.isObject()) {
        Log::e(tag, QStringLiteral("%1 is unreadable (%2); starting from defaults").arg(path_, error.errorString()));
        return;
    }
    file_ = doc.object();
    std::unique_lock s(storeLock_);
    for (auto it = file_.constBegin(); it != file_.constEnd(); ++it)
        if (!isCredential(it.key()))
            store_.insert(it.key(), it.value());
}

void Settings::loadCredentials() {
    // An earlier version kept credentials in the plain file: they move to the keychain, and the plain
    // copy goes only once the keychain holds a value for the key.
    bool fileChanged = false;
    bool reachable = true;
    for (const QString &key : credentialKeys()) {
        const QJsonValue plain = file_.value(key);
        SecretStore::Result r;
        if (reachable) {
            r = secrets_->read(key);
        } else {
            r.status = SecretStore::Status::failed; // one unanswered read is enough: no start waits on each key
            r.error = QStringLiteral("keychain not reachable");
        }
        std::optional<QString> value;
        switch (r.status) {
        case SecretStore::Status::found:
            value = r.value;
            if (!plain.isUndefined()) {
                file_.remove(key);
                fileChanged = true;
            }
            break;
        case SecretStore::Status::failed:
            if (reachable)
                reportKeychainProblem(QStringLiteral("keychain unreachable at start"), r.error);
            reachable = false;
            value = asText(plain); // the untouched plain copy still serves this run
            break;
        case SecretStore::Status::missing:
            if (plain.isUndefined())
                break;
            if (!plain.isString()) {
                file_.remove(key);
                fileChanged = true;
                break;
            }
            value = plain.toString();
            if (QString error; secrets_->write(key, *value, &error)) {
                file_.remove(key);
                fileChanged = true;
            } else {
                reportKeychainProblem(QStringLiteral("keychain refused %1, the plain copy stays").arg(key), error);
            }
            break;
        }
        if (value) {
            std::unique_lock s(storeLock_);
            store_.insert(key, *value);
        }
    }
    if (fileChanged)
        saveFile();
}

void Settings::loadClientId() {
    const QString stored = file_.value(QStringLiteral("clientId")).toString();
    if (!stored.isEmpty()) {
        clientId_ = stored;
        return;
    }
    // An empty identifier would be sent as is and refused by servers: make one.
    clientId_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    file_.insert(QStringLiteral("clientId"), clientId_);
    saveFile();
}

// ---- reading

QJsonValue Settings::lookup(const QString &key) const {
    std::shared_lock s(storeLock_);
    return store_.value(key, QJsonValue(QJsonValue::Undefined));
}

QString Settings::readText(const QString &key, const QString &fallback) const {
    return asText(lookup(key)).value_or(fallback);
}
int Settings::readInt(const QString &key, int fallback) const { return asInt(lookup(key)).value_or(fallback); }
bool Settings::readBool(const QString &key, bool fallback) const { return asBool(lookup(key)).value_or(fallback); }
double Settings::readDouble(const QString &key, double fallback) const {
    return asDouble(lookup(key)).value_or(fallback);
}
float Settings::readFloat(const QString &key, float fallback) const {
    return asFloat(lookup(key)).value_or(fallback);
}

template <typename E>
E Settings::readEnum(const QString &key, E fallback) const {
    const auto text = asText(lookup(key));
    if (!text)
        return fallback;
    return SettingEnums::fromRawValue<E>(*text).value_or(fallback);
}

QJsonValue Settings::value(const QString &key) const { return lookup(key); }

QString Settings::keychainProblem() const {
    std::lock_guard g(problemLock_);
    return keychainProblem_;
}

// ---- writing

bool Settings::write(const QString &key, const QJsonValue &value, const Same &same) {
    return update(key, [&](const QJsonValue &stored) -> std::optional<QJsonValue> {
        if (same(stored))
            return std::nullopt;
        return value;
    });
}

bool Settings::update(const QString &key,
                      const std::function<std::optional<QJsonValue>(const QJsonValue &)> &change) {
    if (key == QLatin1String("clientId") || key.isEmpty())
        return false;
    {
        std::lock_guard w(writeLock_);
        const QJsonValue stored = lookup(key);
        const std::optional<QJsonValue> value = change(stored);
        if (!value || (*value == stored && !stored.isUndefined()))
            return false;
        if (isCredential(key) && !value->isString())
            return false; // the keychain keeps text only
        persist(key, *value);
        {
            std::unique_lock s(storeLock_);
            store_.insert(key, *value);
        }
        if (key == QLatin1String("verboseLogging"))
            Log::shared().setVerbose(asBool(*value).value_or(false));
    }
    notify(key);
    return true;
}

void Settings::writeText(const QString &key, const QString &value, const QString &fallback) {
    write(key, value, [&](const QJsonValue &v) { return asText(v).value_or(fallback) == value; });
}
void Settings::writeInt(const QString &key, int value, int fallback) {
    write(key, value, [&](const QJsonValue &v) { return asInt(v).value_or(fallback) == value; });
}
void Settings::writeBool(const QString &key, bool value, bool fallback) {
    write(key, value, [&](const QJsonValue &v) { return asBool(v).value_or(fallback) == value; });
}
void Settings::writeDouble(const QString &key, double value, double fallback) {
    write(key, value, [&](const QJsonValue &v) { return asDouble(v).value_or(fallback) == value; });
}
void Settings::writeFloat(const QString &key, float value, float fallback) {
    write(key, double(value), [&](const QJsonValue &v) { return asFloat(v).value_or(fallback) == value; });
}

template <typename E>
void Settings::writeEnum(const QString &key, E value, E fallback) {
    write(key, SettingEnums::rawValue(value), [&](const QJsonValue &v) {
        const auto text = asText(v);
        return (text ? SettingEnums::fromRawValue<E>(*text).value_or(fallback) : fallback) == value;
    });
}

void Settings::setValue(const QString &key, const QJsonValue &value) {
    if (key == QLatin1String("clientId") || key.isEmpty())
        return;
    if (isCredential(key) && !value.isString())
        return; // the keychain keeps text only
    write(key, value, [&](const QJsonValue &v) { return v == value; });
}

void Settings::persist(const QString &key, const QJsonValue &value) { // write lock held
    if (isCredential(key)) {
        // Never into the plain file: when the keychain refuses, the value lives in memory for this run.
        if (QString error; !secrets_->write(key, value.toString(), &error))
            reportKeychainProblem(QStringLiteral("keychain refused %1, kept in memory only").arg(key), error);
        return;
    }
    file_.insert(key, value);
    saveFile();
}

void Settings::saveFile() {
    if (QString error; !AtomicFile::write(path_, QJsonDocument(file_).toJson(QJsonDocument::Indented), &error))
        Log::e(tag, QStringLiteral("cannot write %1: %2").arg(path_, error));
}

// Texts name a key followed by "," so the log's masking (which eats the word after "...Token ") leaves them readable.
void Settings::reportKeychainProblem(const QString &what, const QString &error) {
    Log::e(tag, QStringLiteral("%1: %2").arg(what, error));
    if (problemRaised_.exchange(true))
        return; // one message for the listener per run
    {
        std::lock_guard g(problemLock_);
        keychainProblem_ = QStringLiteral("The system keychain is not available. Sign-ins and access tokens "
                                          "entered now are kept only until Quavora quits.");
    }
    if (QThread::currentThread() == thread())
        emit keychainProblemChanged();
    else
        QMetaObject::invokeMethod(this, [this] { emit keychainProblemChanged(); }, Qt::QueuedConnection);
}

// ---- listeners

void Settings::onChange(const QStringList &keys, std::function<void()> fn) {
    std::lock_guard g(listenersLock_);
    for (const QString &key : keys)
        listeners_[key].push_back(fn);
}

void Settings::notify(const QString &key) {
    if (QThread::currentThread() == thread()) {
        deliver(key);
        return;
    }
    // Cross-thread hand-off: a write from a worker announces on the GUI thread, after the setter returned.
    QMetaObject::invokeMethod(this, [this, key] { deliver(key); }, Qt::QueuedConnection);
}

void Settings::deliver(const QString &key) {
    if (const Signal s = notifySignals().value(key))
        emit(this->*s)();
    emit changed(key);
    std::vector<std::function<void()>> fns;
    {
        std::lock_guard g(listenersLock_);
        auto it = listeners_.constFind(key);
        if (it != listeners_.cend())
            fns = *it;
    }
    for (const auto &fn : fns)
        fn();
}

// ---- properties with their own rules

void Settings::setStemsOnly(bool value) {
    writeBool(QStringLiteral("stemsOnly"), value, false);
    if (value)
        setNoStems(false);
}

void Settings::setNoStems(bool value) {
    writeBool(QStringLiteral("noStems"), value, false);
    if (value)
        writeBool(QStringLiteral("stemsOnly"), false, false); // not through setStemsOnly: no ping-pong
}

void Settings::setPrecacheCount(int value) {
    writeInt(QStringLiteral("precacheCount"), std::clamp(value, 0, maxPrecacheCount), 5);
}

void Settings::setCrossfadeSec(int value) {
    writeInt(QStringLiteral("crossfadeSec"), std::clamp(value, 0, maxCrossfadeSec), 0);
}

// ---- plain properties

QString Settings::serversJson() const { return readText(QStringLiteral("servers"), QString()); }
void Settings::setServersJson(const QString &value) { writeText(QStringLiteral("servers"), value, QString()); }
QString Settings::plexUrl() const { return readText(QStringLiteral("plexUrl"), defaultPlexUrl); }
void Settings::setPlexUrl(const QString &value) { writeText(QStringLiteral("plexUrl"), value, defaultPlexUrl); }
QString Settings::plexUser() const { return readText(QStringLiteral("plexUser"), QString()); }
void Settings::setPlexUser(const QString &value) { writeText(QStringLiteral("plexUser"), value, QString()); }
QString Settings::plexMachineId() const { return readText(QStringLiteral("plexMachineId"), QString()); }
void Settings::setPlexMachineId(const QString &value) { writeText(QStringLiteral("plexMachineId"), value, QString()); }
QString Settings::musicSectionTitle() const { return readText(QStringLiteral("musicSectionTitle"), QString()); }
void Settings::setMusicSectionTitle(const QString &value) { writeText(QStringLiteral("musicSectionTitle"), value, QString()); }
QString Settings::stemUrl() const { return readText(QStringLiteral("stemUrl"), defaultStemUrl); }
void Settings::setStemUrl(const QString &value) { writeText(QStringLiteral("stemUrl"), value, defaultStemUrl); }
QString Settings::stemToken() const { return readText(QStringLiteral("stemToken"), QString()); }
void Settings::setStemToken(const QString &value) { writeText(QStringLiteral("stemToken"), value, QString()); }
bool Settings::stemServerOff() const { return readBool(QStringLiteral("stemServerOff"), false); }
void Settings::setStemServerOff(bool value) { writeBool(QStringLiteral("stemServerOff"), value, false); }
QString Settings::plexAccountToken() const { return readText(QStringLiteral("plexAccountToken"), QString()); }
void Settings::setPlexAccountToken(const QString &value) { writeText(QStringLiteral("plexAccountToken"), value, QString()); }
QString Settings::stemRoots() const { return readText(QStringLiteral("stemRoots"), QString()); }
void Settings::setStemRoots(const QString &value) { writeText(QStringLiteral("stemRoots"), value, QString()); }
ThemeMode Settings::theme() const { return readEnum(QStringLiteral("theme"), ThemeMode::Black); }
void Settings::setTheme(ThemeMode value) { writeEnum(QStringLiteral("theme"), value, ThemeMode::Black); }
Accent Settings::accent() const { return readEnum(QStringLiteral("accent"), Accent::Music); }
void Settings::setAccent(Accent value) { writeEnum(QStringLiteral("accent"), value, Accent::Music); }
bool Settings::albumTheme() const { return readBool(QStringLiteral("albumTheme"), false); }
void Settings::setAlbumTheme(bool value) { writeBool(QStringLiteral("albumTheme"), value, false); }
StemQuality Settings::stemQuality() const { return readEnum(QStringLiteral("stemQuality"), StemQuality::High); }
void Settings::setStemQuality(StemQuality value) { writeEnum(QStringLiteral("stemQuality"), value, StemQuality::High); }
int Settings::cacheLimitGb() const { return readInt(QStringLiteral("cacheLimitGb"), 10); }
void Settings::setCacheLimitGb(int value) { writeInt(QStringLiteral("cacheLimitGb"), value, 10); }
bool Settings::downloadsWifiOnly() const { return readBool(QStringLiteral("downloadsWifiOnly"), true); }
void Settings::setDownloadsWifiOnly(bool value) { writeBool(QStringLiteral("downloadsWifiOnly"), value, true); }
int Settings::downloadSort() const { return readInt(QStringLiteral("downloadSort"), 0); }
void Settings::setDownloadSort(int value) { writeInt(QStringLiteral("downloadSort"), value, 0); }
bool Settings::keepStemMix() const { return readBool(QStringLiteral("keepStemMix"), true); }
void Settings::setKeepStemMix(bool value) { writeBool(QStringLiteral("keepStemMix"), value, true); }
float Settings::masterVolume() const { return readFloat(QStringLiteral("masterVolume"), 0.85f); }
void Settings::setMasterVolume(float value) { writeFloat(QStringLiteral("masterVolume"), value, 0.85f); }
QString Settings::tabLayout() const { return readText(QStringLiteral("tabLayout"), Tab::encode(Tab::defaultLayout())); }
void Settings::setTabLayout(const QString &value) { writeText(QStringLiteral("tabLayout"), value, Tab::encode(Tab::defaultLayout())); }
int Settings::karaokeVocals() const { return readInt(QStringLiteral("karaokeVocals"), 2); }
void Settings::setKaraokeVocals(int value) { writeInt(QStringLiteral("karaokeVocals"), value, 2); }
int Settings::karaokeSoftDb() const { return readInt(QStringLiteral("karaokeSoftDb"), -12); }
void Settings::setKaraokeSoftDb(int value) { writeInt(QStringLiteral("karaokeSoftDb"), value, -12); }
double Settings::playbackSpeed() const { return readDouble(QStringLiteral("playbackSpeed"), 1.0); }
void Settings::setPlaybackSpeed(double value) { writeDouble(QStringLiteral("playbackSpeed"), value, 1.0); }
bool Settings::stemsOnly() const { return readBool(QStringLiteral("stemsOnly"), false); }
bool Settings::noStems() const { return readBool(QStringLiteral("noStems"), false); }
int Settings::precacheCount() const { return readInt(QStringLiteral("precacheCount"), 5); }
QString Settings::hiddenNowPlaying() const { return readText(QStringLiteral("hiddenNowPlaying"), QString()); }
void Settings::setHiddenNowPlaying(const QString &value) { writeText(QStringLiteral("hiddenNowPlaying"), value, QString()); }
QString Settings::presets() const { return readText(QStringLiteral("presets"), QString()); }
void Settings::setPresets(const QString &value) { writeText(QStringLiteral("presets"), value, QString()); }
QString Settings::presetOrder() const { return readText(QStringLiteral("presetOrder"), QString()); }
void Settings::setPresetOrder(const QString &value) { writeText(QStringLiteral("presetOrder"), value, QString()); }
QString Settings::hiddenPresets() const { return readText(QStringLiteral("hiddenPresets"), QString()); }
void Settings::setHiddenPresets(const QString &value) { writeText(QStringLiteral("hiddenPresets"), value, QString()); }
QString Settings::lockedPreset() const { return readText(QStringLiteral("lockedPreset"), QString()); }
void Settings::setLockedPreset(const QString &value) { writeText(QStringLiteral("lockedPreset"), value, QString()); }
QString Settings::stationsJson() const { return readText(QStringLiteral("webStations"), QString()); }
void Settings::setStationsJson(const QString &value) { writeText(QStringLiteral("webStations"), value, QString()); }
bool Settings::lockScreenMix() const { return readBool(QStringLiteral("lockScreenMix"), false); }
void Settings::setLockScreenMix(bool value) { writeBool(QStringLiteral("lockScreenMix"), value, false); }
bool Settings::swipeUpQueue() const { return readBool(QStringLiteral("swipeUpQueue"), true); }
void Settings::setSwipeUpQueue(bool value) { writeBool(QStringLiteral("swipeUpQueue"), value, true); }
bool Settings::acapella() const { return readBool(QStringLiteral("acapella"), false); }
void Settings::setAcapella(bool value) { writeBool(QStringLiteral("acapella"), value, false); }
int Settings::crossfadeSec() const { return readInt(QStringLiteral("crossfadeSec"), 0); }
bool Settings::sweetFades() const { return readBool(QStringLiteral("sweetFades"), true); }
void Settings::setSweetFades(bool value) { writeBool(QStringLiteral("sweetFades"), value, true); }
bool Settings::foldedArtLeft() const { return readBool(QStringLiteral("foldedArtLeft"), false); }
void Settings::setFoldedArtLeft(bool value) { writeBool(QStringLiteral("foldedArtLeft"), value, false); }
QString Settings::libraryOrder() const { return readText(QStringLiteral("libraryOrder"), QString()); }
void Settings::setLibraryOrder(const QString &value) { writeText(QStringLiteral("libraryOrder"), value, QString()); }
QString Settings::libraryHidden() const { return readText(QStringLiteral("libraryHidden"), QString()); }
void Settings::setLibraryHidden(const QString &value) { writeText(QStringLiteral("libraryHidden"), value, QString()); }
bool Settings::verboseLogging() const { return readBool(QStringLiteral("verboseLogging"), false); }
void Settings::setVerboseLogging(bool value) { writeBool(QStringLiteral("verboseLogging"), value, false); }
