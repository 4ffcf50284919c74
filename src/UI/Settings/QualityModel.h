#pragma once
// The stem quality page: the four qualities with their subtitles, the stored one ticked. Follows the
// store. GUI thread.
#include "Core/SettingEnums.h"
#include "UI/Settings/SettingsDeps.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Settings;

class QualityModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, CheckedRole };
    explicit QualityModel(QObject *parent = nullptr); // QML: the installed App's settings
    explicit QualityModel(const SettingsDeps &deps, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void choose(int row);

private:
    void follow();
    SettingEnums::StemQuality current() const;

    QPointer<Settings> settings_;
    SettingEnums::StemQuality shown_;
};
