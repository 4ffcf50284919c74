#pragma once
// The listener's settings: typed keys with defaults in code, kept in "settings.json" and, for the four
// credential keys, in the system keychain. A setter changes the value in memory and announces it at once;
// the file follows through one serial writer, debounced, and is flushed at shutdown.
// Any thread may read and write; change listeners and the NOTIFY signals run on the GUI thread.
#include "Core/SettingEnums.h"
#include "Core/Tab.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <vector>

class DebouncedFile;
class SecretStore;

// The one table of keys, in file order. X(kind, type, property, setter, "key", default, limit, where)
//   kind:  Prop  a property with a plain setter;  Own  a property whose setter has its own rules;
//          Raw   a key without a property (legacy migration);  Extra  a property outside the preload list.
//   limit: Unlimited, or Range(lo, hi) applied before the value is compared and stored.
//   where: File, or Keychain for credentials (never in the plain file).
// Properties, getters, setters, notify signals, the key lists and the notify table are made from it.
#define QUAVORA_SETTING_KEYS(X)                                                                                        \
    X(Prop, QString, serversJson, setServersJson, "servers", QString(), Unlimited, Keychain)                           \
    X(Prop, QString, plexUrl, setPlexUrl, "plexUrl", QStringLiteral("http://192.168.1.2:32400"), Unlimited, File)      \
    X(Raw, QString, plexToken, setPlexToken, "plexToken", QString(), Unlimited, Keychain)                              \
    X(Prop, QString, plexUser, setPlexUser, "plexUser", QString(), Unlimited, File)                                    \
    X(Prop, QString, plexMachineId, setPlexMachineId, "plexMachineId", QString(), Unlimited, File)                     \
    X(Raw, QString, musicSection, setMusicSection, "musicSection", QString(), Unlimited, File)                         \
    X(Prop, QString, musicSectionTitle, setMusicSectionTitle, "musicSectionTitle", QString(), Unlimited, File)         \
    X(Prop, QString, stemUrl, setStemUrl, "stemUrl", QStringLiteral("http://192.168.1.2:8765"), Unlimited, File)       \
    X(Prop, QString, stemToken, setStemToken, "stemToken", QString(), Unlimited, Keychain)                             \
    X(Prop, bool, stemServerOff, setStemServerOff, "stemServerOff", false, Unlimited, File)                            \
    X(Prop, QString, plexAccountToken, setPlexAccountToken, "plexAccountToken", QString(), Unlimited, Keychain)        \
    X(Prop, QString, stemRoots, setStemRoots, "stemRoots", QString(), Unlimited, File)                                 \
    X(Prop, SettingEnums::ThemeMode, theme, setTheme, "theme", ThemeMode::Black, Unlimited, File)                      \
    X(Prop, SettingEnums::Accent, accent, setAccent, "accent", Accent::Music, Unlimited, File)                         \
    X(Prop, bool, albumTheme, setAlbumTheme, "albumTheme", false, Unlimited, File)                                     \
    X(Prop, SettingEnums::StemQuality, stemQuality, setStemQuality, "stemQuality", StemQuality::High, Unlimited, File) \
    X(Prop, int, cacheLimitGb, setCacheLimitGb, "cacheLimitGb", 10, Unlimited, File)                                   \
    X(Prop, bool, downloadsWifiOnly, setDownloadsWifiOnly, "downloadsWifiOnly", true, Unlimited, File)                 \
    X(Prop, int, downloadSort, setDownloadSort, "downloadSort", 0, Unlimited, File)                                    \
    X(Prop, bool, keepStemMix, setKeepStemMix, "keepStemMix", true, Unlimited, File)                                   \
    X(Prop, float, masterVolume, setMasterVolume, "masterVolume", 0.85f, Unlimited, File)                              \
    X(Prop, QString, tabLayout, setTabLayout, "tabLayout", Tab::encode(Tab::defaultLayout()), Unlimited, File)         \
    X(Prop, int, karaokeVocals, setKaraokeVocals, "karaokeVocals", 2, Unlimited, File)                                 \
    X(Prop, int, karaokeSoftDb, setKaraokeSoftDb, "karaokeSoftDb", -12, Unlimited, File)                               \
    X(Prop, double, playbackSpeed, setPlaybackSpeed, "playbackSpeed", 1.0, Unlimited, File)                            \
    X(Own, bool, stemsOnly, setStemsOnly, "stemsOnly", false, Unlimited, File)                                         \
    X(Own, bool, noStems, setNoStems, "noStems", false, Unlimited, File)                                               \
    X(Prop, int, precacheCount, setPrecacheCount, "precacheCount", 5, Range(0, Settings::maxPrecacheCount), File)      \
    X(Prop, QString, hiddenNowPlaying, setHiddenNowPlaying, "hiddenNowPlaying", QString(), Unlimited, File)            \
    X(Prop, QString, presets, setPresets, "presets", QString(), Unlimited, File)                                       \
    X(Prop, QString, presetOrder, setPresetOrder, "presetOrder", QString(), Unlimited, File)                           \
    X(Prop, QString, hiddenPresets, setHiddenPresets, "hiddenPresets", QString(), Unlimited, File)                     \
    X(Prop, QString, lockedPreset, setLockedPreset, "lockedPreset", QString(), Unlimited, File)                        \
    X(Prop, QString, stationsJson, setStationsJson, "webStations", QString(), Unlimited, File)                         \
    X(Prop, bool, lockScreenMix, setLockScreenMix, "lockScreenMix", false, Unlimited, File)                            \
    X(Prop, bool, swipeUpQueue, setSwipeUpQueue, "swipeUpQueue", true, Unlimited, File)                                \
    X(Prop, bool, acapella, setAcapella, "acapella", false, Unlimited, File)                                           \
    X(Prop, int, crossfadeSec, setCrossfadeSec, "crossfadeSec", 0, Range(0, Settings::maxCrossfadeSec), File)          \
    X(Prop, bool, sweetFades, setSweetFades, "sweetFades", true, Unlimited, File)                                      \
    X(Prop, bool, foldedArtLeft, setFoldedArtLeft, "foldedArtLeft", false, Unlimited, File)                            \
    X(Prop, QString, libraryOrder, setLibraryOrder, "libraryOrder", QString(), Unlimited, File)                        \
    X(Prop, QString, libraryHidden, setLibraryHidden, "libraryHidden", QString(), Unlimited, File)                     \
    X(Extra, bool, verboseLogging, setVerboseLogging, "verboseLogging", false, Unlimited, File)

// What the table makes in the class (a property, its getter, setter and notify signal for each kind but Raw).
#define QUAVORA_SETTING_PROPERTY_Prop(T, name, setter) Q_PROPERTY(T name READ name WRITE setter NOTIFY name##Changed)
#define QUAVORA_SETTING_PROPERTY_Own QUAVORA_SETTING_PROPERTY_Prop
#define QUAVORA_SETTING_PROPERTY_Extra QUAVORA_SETTING_PROPERTY_Prop
#define QUAVORA_SETTING_PROPERTY_Raw(T, name, setter)
#define QUAVORA_SETTING_PROPERTY(kind, T, name, setter, ...) QUAVORA_SETTING_PROPERTY_##kind(T, name, setter)
#define QUAVORA_SETTING_ACCESSORS_Prop(T, name, setter)                                                                \
    T name() const;                                                                                                    \
    void setter(Settings::Arg<T> value);
#define QUAVORA_SETTING_ACCESSORS_Own QUAVORA_SETTING_ACCESSORS_Prop
#define QUAVORA_SETTING_ACCESSORS_Extra QUAVORA_SETTING_ACCESSORS_Prop
#define QUAVORA_SETTING_ACCESSORS_Raw(T, name, setter)
#define QUAVORA_SETTING_ACCESSORS(kind, T, name, setter, ...) QUAVORA_SETTING_ACCESSORS_##kind(T, name, setter)
#define QUAVORA_SETTING_SIGNAL_Prop(name) void name##Changed();
#define QUAVORA_SETTING_SIGNAL_Own QUAVORA_SETTING_SIGNAL_Prop
#define QUAVORA_SETTING_SIGNAL_Extra QUAVORA_SETTING_SIGNAL_Prop
#define QUAVORA_SETTING_SIGNAL_Raw(name)
#define QUAVORA_SETTING_SIGNAL(kind, T, name, ...) QUAVORA_SETTING_SIGNAL_##kind(name)

class Settings : public QObject {
    Q_OBJECT
    QUAVORA_SETTING_KEYS(QUAVORA_SETTING_PROPERTY)
    Q_PROPERTY(QString clientId READ clientId CONSTANT)
    // Set once when the keychain could not be read or did not keep a credential; empty otherwise.
    Q_PROPERTY(QString keychainProblem READ keychainProblem NOTIFY keychainProblemChanged)

public:
    // Texts by reference, everything else by value.
    template <typename T>
    using Arg = std::conditional_t<std::is_same_v<T, QString>, const QString &, T>;

    // `dir` holds "settings.json"; `secrets` keeps the credential keys (the standard store when null).
    // Reads everything, the keychain included, before it returns.
    explicit Settings(const QString &dir, SecretStore *secrets = nullptr, QObject *parent = nullptr);
    // Writes what is still pending.
    ~Settings() override;

    // The keys of the table, in order; the four credential keys among them live in the keychain.
    static const QStringList &keys();
    static const QStringList &credentialKeys();
    // Starts reading the credentials from `store` (the standard one when null) while the program does
    // other start-up work; the next Settings made over it takes the answers.
    static void prefetchCredentials(SecretStore *store = nullptr);
    static bool isCredential(const QString &key);
    static constexpr int maxPrecacheCount = 50;
    static constexpr int maxCrossfadeSec = 12;
    // Pause after the last change before the file is written.
    static constexpr int saveDelayMs = 300;
    // Far above any real preferences file: a larger one is moved aside rather than read.
    static constexpr qint64 maxFileBytes = qint64(16) << 20;

    QString path() const { return path_; }
    // Where the credential keys live; other credentials kept beside them go there too.
    SecretStore *secrets() const { return secrets_; }
    QString clientId() const { return clientId_; }
    QString keychainProblem() const;

    // Writes pending changes now and returns once the file holds them. Runs by itself when the
    // application is about to quit (which SIGTERM and SIGINT lead to) and when the store goes.
    void flush();
    // How many times "settings.json" was replaced since construction (tests, diagnostics).
    int fileWrites() const;
    // Tests stretch or shorten the pause before a write.
    void setSaveDelay(std::chrono::milliseconds delay);

    // Registers `fn` for each key (a key given twice calls it twice). It runs on the GUI thread after
    // every change of the key, once the new value is stored; listeners live as long as the store.
    void onChange(const QStringList &keys, std::function<void()> fn);

    // Raw access for keys outside the table (view-level keys such as "sort.*") and for readers of keys
    // without a property ("plexToken", "musicSection"). Undefined when absent. A credential key takes
    // text only; "clientId" is not writable.
    QJsonValue value(const QString &key) const;
    void setValue(const QString &key, const QJsonValue &value);
    // Reads and replaces one value in one step: no other writer runs in between, so a change made from
    // what was read is never lost to, nor undoes, a concurrent write. `change` gets the stored value
    // (undefined when absent) and gives the new one, or nothing to leave it; it runs under the writers'
    // lock and must not touch this store. True when the value changed (then it is announced).
    bool update(const QString &key, const std::function<std::optional<QJsonValue>(const QJsonValue &)> &change);

    QUAVORA_SETTING_KEYS(QUAVORA_SETTING_ACCESSORS)

signals:
    // After every change of `key`, on the GUI thread, right after the key's own NOTIFY signal.
    void changed(const QString &key);
    void keychainProblemChanged();
    QUAVORA_SETTING_KEYS(QUAVORA_SETTING_SIGNAL)

private:
    QJsonValue lookup(const QString &key) const;
    template <typename T>
    T read(const QString &key, const T &fallback) const;
    // Stores `value` unless the current value, read as T (`fallback` when it does not read), equals it.
    template <typename T>
    bool write(const QString &key, const T &value, const T &fallback);

    void loadFile();
    void loadCredentials();
    void loadClientId();
    void persist(const QString &key, const QJsonValue &value); // write lock held (or constructing)
    void saveFile();                                           // write lock held (or constructing)
    void reportKeychainProblem(const QString &what, const QString &error);
    void notify(const QString &key);
    void deliver(const QString &key);

    const QString path_;
    SecretStore *const secrets_;
    QString clientId_;

    // Serialises writers: the comparison, the snapshot for the file and the store update happen under
    // it, so memory and disk change in the same order. Readers never take it.
    std::mutex writeLock_;
    QJsonObject file_;                      // what "settings.json" holds; write lock
    std::unique_ptr<DebouncedFile> writer_; // the one serial writer of "settings.json"

    // Guards `store_` for single lookups and insertions only.
    mutable std::shared_mutex storeLock_;
    QHash<QString, QJsonValue> store_;

    std::mutex listenersLock_;
    QHash<QString, std::vector<std::function<void()>>> listeners_;

    mutable std::mutex problemLock_;
    QString keychainProblem_;
    std::atomic<bool> problemRaised_{false};
};
