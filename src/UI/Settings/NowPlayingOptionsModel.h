#pragma once
// The now-playing options screen's button switches: one row per optional button, on while it is not
// hidden; a flip rewrites "hiddenNowPlaying" from the parsed set at once. GUI thread.
#include "UI/NowPlaying/NowPlayingButton.h"
#include "UI/Settings/SettingsDeps.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Settings;

class NowPlayingOptionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Role { NameRole = Qt::UserRole + 1, TitleRole, SymbolRole, OnRole };

    // QML: the installed App's settings.
    explicit NowPlayingOptionsModel(QObject *parent = nullptr);
    explicit NowPlayingOptionsModel(const SettingsDeps &deps, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void setOn(int row, bool on);
    // Whether the button named `name` shows in the row (the controls block asks).
    Q_INVOKABLE bool shows(const QString &name) const;

private:
    void watch();
    void refresh();
    QPointer<Settings> settings_;
    QSet<NowPlayingButton::Value> hidden_;
};
