#include "Core/Settings.h"
#include "Core/AsideCopy.h"
#include "Core/DebouncedFile.h"
#include "Core/Log.h"
#include "Core/SecretStore.h"
#include "Core/StoreFile.h"

#include <QCoreApplication>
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

const QString tag = QStringLiteral("settings");

// How a stored value reads as each property type; a value that does not convert exactly reads as nothing.
template <typename T>
std::optional<T> convert(const QJsonValue &v);

template <>
std::optional<QString> convert(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

// A number that is an integer within int's range; anything else does not convert.
template <>
std::optional<int> convert(const QJsonValue &v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(d);
}

template <>
std::optional<bool> convert(const QJsonValue &v) {
    if (v.isBool())
        return v.toBool();
    return std::nullopt;
}

template <>
std::optional<double> convert(const QJsonValue &v) {
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return v.toDouble();
    return std::nullopt;
}

template <>
std::optional<float> convert(const QJsonValue &v) {
    const auto d = convert<double>(v);
    if (!d || std::fabs(*d) > double(std::numeric_limits<float>::max()))
        return std::nullopt; // outside float's range the conversion is undefined
    return float(*d);
}

// The three enumerations are stored by raw value.
template <typename E>
requires std::is_enum_v<E> std::optional<E> convertEnum(const QJsonValue &v) {
    if (!v.isString())
        return std::nullopt;
    return SettingEnums::fromRawValue<E>(v.toString());
}
template <>
std::optional<ThemeMode> convert(const QJsonValue &v) {
    return convertEnum<ThemeMode>(v);
}
template <>
std::optional<Accent> convert(const QJsonValue &v) {
    return convertEnum<Accent>(v);
}
template <>
std::optional<StemQuality> convert(const QJsonValue &v) {
    return convertEnum<StemQuality>(v);
}

template <typename T>
QJsonValue toJson(const T &value) {
    if constexpr (std::is_enum_v<T>)
        return SettingEnums::rawValue(value);
    else if constexpr (std::is_same_v<T, float>)
        return double(value);
    else
        return value;
}

struct NoLimit {};
constexpr NoLimit Unlimited;
struct Range {
    // A constructor, not an aggregate: clang (the fuzz build) has no parenthesised aggregate init.
    constexpr Range(int l, int h) : lo(l), hi(h) {}
    int lo, hi;
};
template <typename T>
T limit(T value, NoLimit) {
    return value;
}
int limit(int value, Range r) { return std::clamp(value, r.lo, r.hi); }

using Signal = void (Settings::*)();

#define QUAVORA_SETTING_NOTIFY_Prop(name, key) {QStringLiteral(key), &Settings::name##Changed},
#define QUAVORA_SETTING_NOTIFY_Own QUAVORA_SETTING_NOTIFY_Prop
#define QUAVORA_SETTING_NOTIFY_Extra QUAVORA_SETTING_NOTIFY_Prop
#define QUAVORA_SETTING_NOTIFY_Raw(name, key)
#define QUAVORA_SETTING_NOTIFY(kind, T, name, setter, key, ...) QUAVORA_SETTING_NOTIFY_##kind(name, key)

const QHash<QString, Signal> &notifySignals() {
    static const QHash<QString, Signal> table = {QUAVORA_SETTING_KEYS(QUAVORA_SETTING_NOTIFY)};
    return table;
}

} // namespace

#define QUAVORA_SETTING_LISTED_Prop(key) QStringLiteral(key),
#define QUAVORA_SETTING_LISTED_Own QUAVORA_SETTING_LISTED_Prop
#define QUAVORA_SETTING_LISTED_Raw QUAVORA_SETTING_LISTED_Prop
#define QUAVORA_SETTING_LISTED_Extra(key)
#define QUAVORA_SETTING_LISTED(kind, T, name, setter, key, ...) QUAVORA_SETTING_LISTED_##kind(key)

const QStringList &Settings::keys() {
    static const QStringList list = {QUAVORA_SETTING_KEYS(QUAVORA_SETTING_LISTED)};
    return list;
}

#define QUAVORA_SETTING_SECRET_Keychain(key) QStringLiteral(key),
#define QUAVORA_SETTING_SECRET_File(key)
#define QUAVORA_SETTING_SECRET(kind, T, name, setter, key, fallback, lim, where) QUAVORA_SETTING_SECRET_##where(key)

const QStringList &Settings::credentialKeys() {
    static const QStringList list = {QUAVORA_SETTING_KEYS(QUAVORA_SETTING_SECRET)};
    return list;
}

bool Settings::isCredential(const QString &key) { return credentialKeys().contains(key); }

void Settings::prefetchCredentials(SecretStore *store) {
    (store ? store : SecretStore::standard())->prefetch(credentialKeys());
}

// ---- construction

Settings::Settings(const QString &dir, SecretStore *secrets, QObject *parent)
    : QObject(parent), path_(QDir(dir).filePath(QStringLiteral("settings.json"))),
      secrets_(secrets ? secrets : SecretStore::standard()),
      writer_(std::make_unique<DebouncedFile>(path_, QStringLiteral("settings-save"),
                                              std::chrono::milliseconds(saveDelayMs))) {
    // No other thread knows this object yet: the loaders run without the write lock, so setters may be
    // called from here on (they take it).
    loadFile();
    loadCredentials();
    loadClientId();
    writer_->flush(); // what construction changed (a new client id, moved credentials) is on disk at once
    Log::shared().setVerbose(read(QStringLiteral("verboseLogging"), false));
    // SIGTERM and SIGINT end the event loop, so this also covers them.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Settings::flush, Qt::DirectConnection);
}

Settings::~Settings() { flush(); }

void Settings::flush() { writer_->flush(); }

int Settings::fileWrites() const { return writer_->writes(); }

void Settings::setSaveDelay(std::chrono::milliseconds delay) { writer_->setDelay(delay); }

void Settings::loadFile() {
    const std::optional<QByteArray> bytes = StoreFile::read(path_, maxFileBytes, tag);
    if (!bytes)
        return; // a fresh installation, or something else in the file's place
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (!doc.isObject()) {
        Log::e(tag, QStringLiteral("%1 is unreadable (%2); starting from defaults").arg(path_, error.errorString()));
        // The next save would replace the listener's servers and every preference.
        AsideCopy::keep(path_, *bytes, tag);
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
            value = convert<QString>(plain); // the untouched plain copy still serves this run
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

template <typename T>
T Settings::read(const QString &key, const T &fallback) const {
    return convert<T>(lookup(key)).value_or(fallback);
}

QJsonValue Settings::value(const QString &key) const { return lookup(key); }

QString Settings::keychainProblem() const {
    std::lock_guard g(problemLock_);
    return keychainProblem_;
}

// ---- writing

template <typename T>
bool Settings::write(const QString &key, const T &value, const T &fallback) {
    return update(key, [&](const QJsonValue &stored) -> std::optional<QJsonValue> {
        if (convert<T>(stored).value_or(fallback) == value)
            return std::nullopt;
        return toJson(value);
    });
}

bool Settings::update(const QString &key, const std::function<std::optional<QJsonValue>(const QJsonValue &)> &change) {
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
            Log::shared().setVerbose(convert<bool>(*value).value_or(false));
    }
    notify(key);
    return true;
}

void Settings::setValue(const QString &key, const QJsonValue &value) {
    if (key == QLatin1String("clientId") || key.isEmpty())
        return;
    if (isCredential(key) && !value.isString())
        return; // the keychain keeps text only
    update(key, [&](const QJsonValue &stored) -> std::optional<QJsonValue> {
        if (stored == value)
            return std::nullopt;
        return value;
    });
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
    // The snapshot shares the object's data; the writer thread encodes it, the setter never waits on it.
    writer_->save([snapshot = file_] { return QJsonDocument(snapshot).toJson(QJsonDocument::Indented); });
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
        QMetaObject::invokeMethod(
            this, [this] { emit keychainProblemChanged(); }, Qt::QueuedConnection);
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
    QMetaObject::invokeMethod(
        this, [this, key] { deliver(key); }, Qt::QueuedConnection);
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
    write(QStringLiteral("stemsOnly"), value, false);
    if (value)
        setNoStems(false);
}

void Settings::setNoStems(bool value) {
    write(QStringLiteral("noStems"), value, false);
    if (value)
        write(QStringLiteral("stemsOnly"), false, false); // not through setStemsOnly: no ping-pong
}

// ---- every other property, from the table

#define QUAVORA_SETTING_GETTER(T, name, key, fallback)                                                                 \
    T Settings::name() const { return read<T>(QStringLiteral(key), fallback); }
#define QUAVORA_SETTING_SETTER(T, setter, key, fallback, lim)                                                          \
    void Settings::setter(Arg<T> value) { write<T>(QStringLiteral(key), limit(value, lim), fallback); }
#define QUAVORA_SETTING_DEFINE_Prop(T, name, setter, key, fallback, lim)                                               \
    QUAVORA_SETTING_GETTER(T, name, key, fallback)                                                                     \
    QUAVORA_SETTING_SETTER(T, setter, key, fallback, lim)
#define QUAVORA_SETTING_DEFINE_Extra QUAVORA_SETTING_DEFINE_Prop
#define QUAVORA_SETTING_DEFINE_Own(T, name, setter, key, fallback, lim) QUAVORA_SETTING_GETTER(T, name, key, fallback)
#define QUAVORA_SETTING_DEFINE_Raw(T, name, setter, key, fallback, lim)
#define QUAVORA_SETTING_DEFINE(kind, T, name, setter, key, fallback, lim, where)                                       \
    QUAVORA_SETTING_DEFINE_##kind(T, name, setter, key, fallback, lim)

QUAVORA_SETTING_KEYS(QUAVORA_SETTING_DEFINE)
