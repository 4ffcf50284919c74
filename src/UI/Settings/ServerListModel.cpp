/*
 * Turns the stored servers into display rows and builds them afresh whenever the stored server
 * list changes. read() hands the complete new list to setRows(), while ServerRow says which rows
 * are the same server and which roles differ.
 */
#include "UI/Settings/ServerListModel.h"
#include "Core/Settings.h"
#include "Plex/ServerList.h"

// The id isn't compared: rows with different ids are different items under sameItem().
QList<int> ServerRow::changedRoles(const ServerRow &a, const ServerRow &b) {
    QList<int> roles;
    if (a.title != b.title)
        roles << ServerListModel::TitleRole;
    if (a.value != b.value)
        roles << ServerListModel::ValueRole;
    if (a.color != b.color)
        roles << ServerListModel::ColorRole;
    return roles;
}

ServerListModel::ServerListModel(QObject *parent) : ServerListModel(SettingsDeps::fromApp(), parent) {}

ServerListModel::ServerListModel(const SettingsDeps &deps, QObject *parent)
    : RowsModel(parent), settings_(deps.settings) {
    if (settings_)
        connect(settings_, &Settings::serversJsonChanged, this, &ServerListModel::read);
    read();
}

// The order matters: a server without a token reads "Not Signed In" even if libraries are still
// chosen on it.
QString ServerListModel::value(const MediaServer &server) {
    if (server.token.isEmpty())
        return QStringLiteral("Not Signed In");
    if (server.sections.isEmpty())
        return QStringLiteral("No Libraries");
    return server.sectionTitles;
}

void ServerListModel::read() {
    QList<ServerRow> next;
    if (settings_)
        for (const MediaServer &s : ServerList::servers(*settings_))
            next.append({s.id, s.label(), value(s), kindColor(s.kind == MediaServer::Kind::jellyfin)});
    // Compared with the count afterwards, so a rename or a new state doesn't emit countChanged().
    const int before = rowCount();
    setRows(std::move(next));
    if (rowCount() != before)
        emit countChanged();
}

QVariant ServerListModel::data(const QModelIndex &index, int role) const {
    const ServerRow *r = at(index);
    if (!r)
        return {};
    switch (role) {
    case IdRole:
        return r->id;
    case TitleRole:
        return r->title;
    case ValueRole:
        return r->value;
    case ColorRole:
        return r->color;
    default:
        return {};
    }
}

QHash<int, QByteArray> ServerListModel::roleNames() const {
    return {{IdRole, "serverId"}, {TitleRole, "title"}, {ValueRole, "value"}, {ColorRole, "tint"}};
}
