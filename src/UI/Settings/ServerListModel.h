#pragma once
// The "Music Servers" list: every stored server with its state, in stored order; follows the store.
// GUI thread.
#include "UI/Components/lists/RowsModel.h"
#include "UI/Settings/SettingsDeps.h"

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Settings;
struct MediaServer;

struct ServerRow {
    QString id;
    QString title;
    QString value; // "Not Signed In", "No Libraries" or the libraries' titles
    QColor color;  // the kind's

    static bool sameItem(const ServerRow &a, const ServerRow &b) { return a.id == b.id; }
    static QList<int> changedRoles(const ServerRow &a, const ServerRow &b);
};

class ServerListModel : public RowsModel<ServerRow> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, ValueRole, ColorRole };

    explicit ServerListModel(QObject *parent = nullptr); // QML: the installed App's settings
    explicit ServerListModel(const SettingsDeps &deps, QObject *parent = nullptr);

    static QColor kindColor(bool jellyfin) { return QColor::fromRgb(jellyfin ? 0xAA5CC3 : 0xE5A00D); }
    static QString value(const MediaServer &server);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

signals:
    void countChanged();

private:
    void read();
    Settings *settings_ = nullptr;
};
