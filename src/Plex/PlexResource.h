#pragma once
// One device or server of a Plex account (read leniently, never written). Any thread.
// Holds the server's access token: never log a record.
#include "Core/LenientObject.h"

struct PlexResource {
    struct Connection {
        QString uri;
        bool local = false;
        bool relay = false;

        static std::optional<Connection> fromJson(const QJsonValue &v) {
            const auto o = LenientObject::open(v);
            if (!o)
                return std::nullopt;
            return Connection{o->text(u"uri"), o->boolean(u"local").value_or(false),
                              o->boolean(u"relay").value_or(false)};
        }
    };

    QString name;
    QString clientIdentifier;
    QString accessToken;
    QString provides; // comma-separated roles
    QList<Connection> connections;

    static std::optional<PlexResource> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return PlexResource{o->text(u"name"), o->text(u"clientIdentifier"), o->text(u"accessToken"),
                            o->text(u"provides"), o->list<Connection>(u"connections")};
    }
};
