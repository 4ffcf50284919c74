#pragma once
// The settings root page: the set-up path's three stops, the values beside its rows, and the
// listening rows that write the store (crossfade, sweet fades, soft vocals, cache ahead). Re-reads
// whenever the store, the stem server's status, the cache's size or the equaliser changes. GUI thread.
#include "Core/SettingEnums.h"
#include "Stems/StemServerStatus.h"
#include "UI/Settings/SettingsDeps.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <utility>

class EqController;
class MediaCache;
class Settings;
class StemServer;

class SettingsRootModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString musicDetail READ musicDetail NOTIFY changed)
    Q_PROPERTY(bool musicOn READ musicOn NOTIFY changed)
    Q_PROPERTY(QString stemDetail READ stemDetail NOTIFY changed)
    Q_PROPERTY(bool stemOn READ stemOn NOTIFY changed)
    Q_PROPERTY(QString deviceTitle READ deviceTitle CONSTANT)
    Q_PROPERTY(QString deviceDetail READ deviceDetail NOTIFY changed)
    Q_PROPERTY(QString stemEditorValue READ stemEditorValue NOTIFY changed)
    Q_PROPERTY(QString qualityValue READ qualityValue NOTIFY changed)
    Q_PROPERTY(QString eqValue READ eqValue NOTIFY changed)
    Q_PROPERTY(QString themeValue READ themeValue NOTIFY changed)
    Q_PROPERTY(bool keepStemMix READ keepStemMix WRITE setKeepStemMix NOTIFY changed)
    Q_PROPERTY(int precacheCount READ precacheCount WRITE setPrecacheCount NOTIFY changed)
    Q_PROPERTY(QString precacheText READ precacheText NOTIFY changed)
    Q_PROPERTY(bool wifiOnly READ wifiOnly WRITE setWifiOnly NOTIFY changed)
    Q_PROPERTY(int crossfadeSec READ crossfadeSec WRITE setCrossfadeSec NOTIFY changed)
    Q_PROPERTY(QStringList crossfadeChoices READ crossfadeChoices CONSTANT)
    Q_PROPERTY(bool sweetFades READ sweetFades WRITE setSweetFades NOTIFY changed)
    Q_PROPERTY(int softDb READ softDb WRITE setSoftDb NOTIFY changed)
public:
    explicit SettingsRootModel(QObject *parent = nullptr); // QML: the installed App's services, this machine's kind
    // `device`: "Laptop", "Desktop", ...
    SettingsRootModel(SettingsDeps deps, QString device, QObject *parent = nullptr);

    static QString qualityName(SettingEnums::StemQuality quality);
    static QString themeName(SettingEnums::ThemeMode theme);
    // The equaliser row's value: the active profile's name, "On" without one, "Off" when off.
    static QString eqText(bool enabled, const QString &activeName);

    QString appVersion() const;
    QString musicDetail() const;
    bool musicOn() const;
    QString stemDetail() const { return stemDetail_; }
    bool stemOn() const { return status_.kind == StemServerStatus::Kind::online; }
    QString deviceTitle() const { return QStringLiteral("This ") + device_; }
    QString deviceDetail() const;
    QString stemEditorValue() const;
    QString qualityValue() const;
    QString eqValue() const;
    QString themeValue() const;
    bool keepStemMix() const;
    void setKeepStemMix(bool on);
    int precacheCount() const;
    void setPrecacheCount(int count);
    QString precacheText() const;
    bool wifiOnly() const;
    void setWifiOnly(bool on);
    int crossfadeSec() const;
    void setCrossfadeSec(int sec);
    QStringList crossfadeChoices() const;
    bool sweetFades() const;
    void setSweetFades(bool on);
    int softDb() const;
    // Rounded to a whole number of decibels, kept within -30 ... -3.
    Q_INVOKABLE void setSoftDb(double db);

    // A stem's colour; grey when it has none.
    Q_INVOKABLE QColor stemColor(const QString &name) const;
    // Reads the cache's size and the equaliser again (the page shows again).
    Q_INVOKABLE void reload();

signals:
    void changed();

private:
    void readStatus();

    SettingsDeps d_;
    QString device_;
    StemServerStatus status_;
    QString stemDetail_;
    qint64 cached_ = 0;
    std::pair<bool, QString> eq_{false, {}};
};
