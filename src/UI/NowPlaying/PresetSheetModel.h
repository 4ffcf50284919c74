#pragma once
// The preset sheet: an own preset's name and, for six fixed stems, level, mute and solo. Nothing is
// written before save(), which also carries a renamed preset's place in "presetOrder" and its lock.
// GUI thread.
#include "Playback/StemSetting.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class Settings;

class PresetSheetModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the stem editor")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY nameChanged)
    Q_PROPERTY(bool anySolo READ anySolo NOTIFY mixChanged)
public:
    enum Role {
        StemRole = Qt::UserRole + 1,
        LabelRole,
        ColorRole,
        PercentRole,
        LevelRole,
        MutedRole,
        SoloRole,
        DimRole
    };
    // "vocals", "drums", "bass", "guitar", "piano", "other".
    static const QStringList &stems();

    // `originalName` empty: a new preset.
    PresetSheetModel(Settings *settings, const QString &originalName, const Mix &mix, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString title() const;
    QString name() const { return name_; }
    void setName(const QString &name);
    bool canSave() const;
    bool anySolo() const;
    const Mix &mix() const { return mix_; }

    Q_INVOKABLE void setLevel(int row, double level);
    Q_INVOKABLE void toggleMute(int row);
    Q_INVOKABLE void toggleSolo(int row);
    // Every stem back to the default; the name stays.
    Q_INVOKABLE void reset();
    // Writes the preset (renamed: its order line and lock follow); false when the name is blank.
    Q_INVOKABLE bool save();

signals:
    void nameChanged();
    void mixChanged();

private:
    StemSetting setting(int row) const;
    // The stem's entry, made from the default first when it has none.
    StemSetting &entry(int row);
    void changedAll(const QList<int> &roles);

    Settings *settings_;
    QString original_;
    QString name_;
    Mix mix_;
};
