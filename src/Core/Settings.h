#pragma once
// The listener's settings: typed keys with defaults in code, kept in "settings.json" (written atomically
// on every change) and, for the four credential keys, in the system keychain.
// Any thread may read and write; change listeners and the NOTIFY signals run on the GUI thread.
#include "Core/SettingEnums.h"
#include "Core/Tab.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

class SecretStore;

class Settings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString serversJson READ serversJson WRITE setServersJson NOTIFY serversJsonChanged)
    Q_PROPERTY(QString plexUrl READ plexUrl WRITE setPlexUrl NOTIFY plexUrlChanged)
    Q_PROPERTY(QString plexUser READ plexUser WRITE setPlexUser NOTIFY plexUserChanged)
    Q_PROPERTY(QString plexMachineId READ plexMachineId WRITE setPlexMachineId NOTIFY plexMachineIdChanged)
    Q_PROPERTY(QString musicSectionTitle READ musicSectionTitle WRITE setMusicSectionTitle NOTIFY musicSectionTitleChanged)
    Q_PROPERTY(QString stemUrl READ stemUrl WRITE setStemUrl NOTIFY stemUrlChanged)
    Q_PROPERTY(QString stemToken READ stemToken WRITE setStemToken NOTIFY stemTokenChanged)
    Q_PROPERTY(bool stemServerOff READ stemServerOff WRITE setStemServerOff NOTIFY stemServerOffChanged)
    Q_PROPERTY(QString plexAccountToken READ plexAccountToken WRITE setPlexAccountToken NOTIFY plexAccountTokenChanged)
    Q_PROPERTY(QString stemRoots READ stemRoots WRITE setStemRoots NOTIFY stemRootsChanged)
    Q_PROPERTY(SettingEnums::ThemeMode theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(SettingEnums::Accent accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(bool albumTheme READ albumTheme WRITE setAlbumTheme NOTIFY albumThemeChanged)
    Q_PROPERTY(SettingEnums::StemQuality stemQuality READ stemQuality WRITE setStemQuality NOTIFY stemQualityChanged)
    Q_PROPERTY(int cacheLimitGb READ cacheLimitGb WRITE setCacheLimitGb NOTIFY cacheLimitGbChanged)
    Q_PROPERTY(bool downloadsWifiOnly READ downloadsWifiOnly WRITE setDownloadsWifiOnly NOTIFY downloadsWifiOnlyChanged)
    Q_PROPERTY(int downloadSort READ downloadSort WRITE setDownloadSort NOTIFY downloadSortChanged)
    Q_PROPERTY(bool keepStemMix READ keepStemMix WRITE setKeepStemMix NOTIFY keepStemMixChanged)
    Q_PROPERTY(float masterVolume READ masterVolume WRITE setMasterVolume NOTIFY masterVolumeChanged)
    Q_PROPERTY(QString tabLayout READ tabLayout WRITE setTabLayout NOTIFY tabLayoutChanged)
    Q_PROPERTY(int karaokeVocals READ karaokeVocals WRITE setKaraokeVocals NOTIFY karaokeVocalsChanged)
    Q_PROPERTY(int karaokeSoftDb READ karaokeSoftDb WRITE setKaraokeSoftDb NOTIFY karaokeSoftDbChanged)
    Q_PROPERTY(double playbackSpeed READ playbackSpeed WRITE setPlaybackSpeed NOTIFY playbackSpeedChanged)
    Q_PROPERTY(bool stemsOnly READ stemsOnly WRITE setStemsOnly NOTIFY stemsOnlyChanged)
    Q_PROPERTY(bool noStems READ noStems WRITE setNoStems NOTIFY noStemsChanged)
    Q_PROPERTY(int precacheCount READ precacheCount WRITE setPrecacheCount NOTIFY precacheCountChanged)
    Q_PROPERTY(QString hiddenNowPlaying READ hiddenNowPlaying WRITE setHiddenNowPlaying NOTIFY hiddenNowPlayingChanged)
    Q_PROPERTY(QString presets READ presets WRITE setPresets NOTIFY presetsChanged)
    Q_PROPERTY(QString presetOrder READ presetOrder WRITE setPresetOrder NOTIFY presetOrderChanged)
    Q_PROPERTY(QString hiddenPresets READ hiddenPresets WRITE setHiddenPresets NOTIFY hiddenPresetsChanged)
    Q_PROPERTY(QString lockedPreset READ lockedPreset WRITE setLockedPreset NOTIFY lockedPresetChanged)
    Q_PROPERTY(QString stationsJson READ stationsJson WRITE setStationsJson NOTIFY stationsJsonChanged)
    Q_PROPERTY(bool lockScreenMix READ lockScreenMix WRITE setLockScreenMix NOTIFY lockScreenMixChanged)
    Q_PROPERTY(bool swipeUpQueue READ swipeUpQueue WRITE setSwipeUpQueue NOTIFY swipeUpQueueChanged)
    Q_PROPERTY(bool acapella READ acapella WRITE setAcapella NOTIFY acapellaChanged)
    Q_PROPERTY(int crossfadeSec READ crossfadeSec WRITE setCrossfadeSec NOTIFY crossfadeSecChanged)
    Q_PROPERTY(bool sweetFades READ sweetFades WRITE setSweetFades NOTIFY sweetFadesChanged)
    Q_PROPERTY(bool foldedArtLeft READ foldedArtLeft WRITE setFoldedArtLeft NOTIFY foldedArtLeftChanged)
    Q_PROPERTY(QString libraryOrder READ libraryOrder WRITE setLibraryOrder NOTIFY libraryOrderChanged)
    Q_PROPERTY(QString libraryHidden READ libraryHidden WRITE setLibraryHidden NOTIFY libraryHiddenChanged)
    Q_PROPERTY(bool verboseLogging READ verboseLogging WRITE setVerboseLogging NOTIFY verboseLoggingChanged)
    Q_PROPERTY(QString clientId READ clientId CONSTANT)
    // Set once when the keychain could not be read or did not keep a credential; empty otherwise.
    Q_PROPERTY(QString keychainProblem READ keychainProblem NOTIFY keychainProblemChanged)

public:
    // `dir` holds "settings.json"; `secrets` keeps the credential keys (the standard store when null).
    // Reads everything, the keychain included, before it returns.
    explicit Settings(const QString &dir, SecretStore *secrets = nullptr, QObject *parent = nullptr);
    ~Settings() override;

    // The keys of the table, in order; the four credential keys among them live in the keychain.
    static const QStringList &keys();
    static const QStringList &credentialKeys();
    static bool isCredential(const QString &key);
    static constexpr int maxPrecacheCount = 50;
    static constexpr int maxCrossfadeSec = 12;

    QString path() const { return path_; }
    // Where the credential keys live; other credentials kept beside them go there too.
    SecretStore *secrets() const { return secrets_; }
    QString clientId() const { return clientId_; }
    QString keychainProblem() const;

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

    QString serversJson() const;
    QString plexUrl() const;
    QString plexUser() const;
    QString plexMachineId() const;
    QString musicSectionTitle() const;
    QString stemUrl() const;
    QString stemToken() const;
    bool stemServerOff() const;
    QString plexAccountToken() const;
    QString stemRoots() const;
    ThemeMode theme() const;
    Accent accent() const;
    bool albumTheme() const;
    StemQuality stemQuality() const;
    int cacheLimitGb() const;
    bool downloadsWifiOnly() const;
    int downloadSort() const;
    bool keepStemMix() const;
    float masterVolume() const;
    QString tabLayout() const;
    int karaokeVocals() const;
    int karaokeSoftDb() const;
    double playbackSpeed() const;
    bool stemsOnly() const;
    bool noStems() const;
    int precacheCount() const;
    QString hiddenNowPlaying() const;
    QString presets() const;
    QString presetOrder() const;
    QString hiddenPresets() const;
    QString lockedPreset() const;
    QString stationsJson() const;
    bool lockScreenMix() const;
    bool swipeUpQueue() const;
    bool acapella() const;
    int crossfadeSec() const;
    bool sweetFades() const;
    bool foldedArtLeft() const;
    QString libraryOrder() const;
    QString libraryHidden() const;
    bool verboseLogging() const;

    void setServersJson(const QString &value);
    void setPlexUrl(const QString &value);
    void setPlexUser(const QString &value);
    void setPlexMachineId(const QString &value);
    void setMusicSectionTitle(const QString &value);
    void setStemUrl(const QString &value);
    void setStemToken(const QString &value);
    void setStemServerOff(bool value);
    void setPlexAccountToken(const QString &value);
    void setStemRoots(const QString &value);
    void setTheme(ThemeMode value);
    void setAccent(Accent value);
    void setAlbumTheme(bool value);
    void setStemQuality(StemQuality value);
    void setCacheLimitGb(int value);
    void setDownloadsWifiOnly(bool value);
    void setDownloadSort(int value);
    void setKeepStemMix(bool value);
    void setMasterVolume(float value);
    void setTabLayout(const QString &value);
    void setKaraokeVocals(int value);
    void setKaraokeSoftDb(int value);
    void setPlaybackSpeed(double value);
    void setStemsOnly(bool value);
    void setNoStems(bool value);
    void setPrecacheCount(int value);
    void setHiddenNowPlaying(const QString &value);
    void setPresets(const QString &value);
    void setPresetOrder(const QString &value);
    void setHiddenPresets(const QString &value);
    void setLockedPreset(const QString &value);
    void setStationsJson(const QString &value);
    void setLockScreenMix(bool value);
    void setSwipeUpQueue(bool value);
    void setAcapella(bool value);
    void setCrossfadeSec(int value);
    void setSweetFades(bool value);
    void setFoldedArtLeft(bool value);
    void setLibraryOrder(const QString &value);
    void setLibraryHidden(const QString &value);
    void setVerboseLogging(bool value);

signals:
    // After every change of `key`, on the GUI thread, right after the key's own NOTIFY signal.
    void changed(const QString &key);
    void keychainProblemChanged();
    void serversJsonChanged();
    void plexUrlChanged();
    void plexUserChanged();
    void plexMachineIdChanged();
    void musicSectionTitleChanged();
    void stemUrlChanged();
    void stemTokenChanged();
    void stemServerOffChanged();
    void plexAccountTokenChanged();
    void stemRootsChanged();
    void themeChanged();
    void accentChanged();
    void albumThemeChanged();
    void stemQualityChanged();
    void cacheLimitGbChanged();
    void downloadsWifiOnlyChanged();
    void downloadSortChanged();
    void keepStemMixChanged();
    void masterVolumeChanged();
    void tabLayoutChanged();
    void karaokeVocalsChanged();
    void karaokeSoftDbChanged();
    void playbackSpeedChanged();
    void stemsOnlyChanged();
    void noStemsChanged();
    void precacheCountChanged();
    void hiddenNowPlayingChanged();
    void presetsChanged();
    void presetOrderChanged();
    void hiddenPresetsChanged();
    void lockedPresetChanged();
    void stationsJsonChanged();
    void lockScreenMixChanged();
    void swipeUpQueueChanged();
    void acapellaChanged();
    void crossfadeSecChanged();
    void sweetFadesChanged();
    void foldedArtLeftChanged();
    void libraryOrderChanged();
    void libraryHiddenChanged();
    void verboseLoggingChanged();


private:
    using Same = std::function<bool(const QJsonValue &stored)>;

    QJsonValue lookup(const QString &key) const;
    QString readText(const QString &key, const QString &fallback) const;
    int readInt(const QString &key, int fallback) const;
    bool readBool(const QString &key, bool fallback) const;
    double readDouble(const QString &key, double fallback) const;
    float readFloat(const QString &key, float fallback) const;
    template <typename E>
    E readEnum(const QString &key, E fallback) const;

    // Stores and persists `value` unless `same` says the current value already equals it; then
    // notifies. True when something changed.
    bool write(const QString &key, const QJsonValue &value, const Same &same);
    void writeText(const QString &key, const QString &value, const QString &fallback);
    void writeInt(const QString &key, int value, int fallback);
    void writeBool(const QString &key, bool value, bool fallback);
    void writeDouble(const QString &key, double value, double fallback);
    void writeFloat(const QString &key, float value, float fallback);
    template <typename E>
    void writeEnum(const QString &key, E value, E fallback);

    void loadFile();
    void loadCredentials();
    void loadClientId();
    void persist(const QString &key, const QJsonValue &value); // write lock held (or constructing)
    void saveFile();                                            // write lock held (or constructing)
    void reportKeychainProblem(const QString &what, const QString &error);
    void notify(const QString &key);
    void deliver(const QString &key);

    const QString path_;
    SecretStore *const secrets_;
    QString clientId_;

    // Serialises writers: the comparison, the persistent write and the store update happen under it,
    // so memory and disk change in the same order. Readers never take it.
    std::mutex writeLock_;
    QJsonObject file_; // what "settings.json" holds; write lock

    // Guards `store_` for single lookups and insertions only.
    mutable std::shared_mutex storeLock_;
    QHash<QString, QJsonValue> store_;

    std::mutex listenersLock_;
    QHash<QString, std::vector<std::function<void()>>> listeners_;

    mutable std::mutex problemLock_;
    QString keychainProblem_;
    std::atomic<bool> problemRaised_{false};
};
