#pragma once
// The web radio screen: the stored stations in the listener's order, the station on the radio, and the
// station sheet's entry (its title, its validity, Save). Every write of the list goes through
// StationList, which sets an unreadable stored list aside before anything replaces it. GUI thread.
#include "Plex/WebStation.h"
#include "UI/SearchRadioDownloads/SearchRadioDownloadsDeps.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class RadioPort;
class SheetActionModel;
class Settings;

class WebRadioModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/overlays/SheetActionModel.h")
    Q_PROPERTY(bool onAir READ onAir NOTIFY radioChanged)
    Q_PROPERTY(QString onAirName READ onAirName NOTIFY radioChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY radioChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(QString sheetTitle READ sheetTitle NOTIFY editingChanged)
    Q_PROPERTY(QString editName READ editName NOTIFY editingChanged)
    Q_PROPERTY(QString editUrl READ editUrl NOTIFY editingChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, UrlRole, CurrentRole };
    Q_ENUM(Role)

    // A name and a stream address the sheet may save: both trimmed, the name not empty, the address a
    // strict URL whose scheme is http or https in any case.
    static bool valid(const QString &name, const QString &url);

    explicit WebRadioModel(QObject *parent = nullptr); // QML: over the installed App
    explicit WebRadioModel(SearchRadioDownloadsDeps deps, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<WebStation> &stations() const { return rows_; }
    int count() const { return int(rows_.size()); }
    bool onAir() const;
    QString onAirName() const;
    bool playing() const;

    bool editing() const { return editing_.has_value(); }
    QString sheetTitle() const;
    QString editName() const { return editing_ ? editing_->name : QString(); }
    QString editUrl() const { return editing_ ? editing_->url : QString(); }
    std::optional<WebStation> edited() const { return editing_; }

    Q_INVOKABLE bool isValid(const QString &name, const QString &url) const { return valid(name, url); }
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void stop();
    // Opens the sheet for a new station (a new id, empty fields) or for the station at `row`.
    Q_INVOKABLE void add();
    Q_INVOKABLE void edit(int row);
    // Closes the sheet without saving.
    Q_INVOKABLE void cancel();
    // Saves the entry in the station's place (or at the end) and closes the sheet; false when invalid.
    Q_INVOKABLE bool save(const QString &name, const QString &url);
    // Deletes the station at `row`, stopping the radio first when it plays that station.
    Q_INVOKABLE void remove(int row);
    // The row's long-press menu: "Edit" and "Delete" (at once, no confirmation). The caller owns it.
    Q_INVOKABLE SheetActionModel *menu(int row);
    // The list's delete action (a row swiped from its trailing edge): the stations shown at these rows.
    Q_INVOKABLE void removeRows(const QList<int> &rows);

signals:
    void radioChanged();
    void editingChanged();
    void countChanged();

private:
    void reload();
    void removeStation(const WebStation &station);
    void onRadio();

    QPointer<Settings> settings_;
    QPointer<RadioPort> radio_;
    QList<WebStation> rows_;
    std::optional<WebStation> editing_;
    QString currentId_;
};
