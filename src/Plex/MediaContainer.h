/*
 * Gathers one answer's counts and its lists of items, directories, hubs and levels into a single
 * record, whichever of them the answer holds.
 */
#pragma once
// The container inside every Plex server answer (read leniently, never written). Any thread.
#include "Plex/PlexDirectory.h"
#include "Plex/PlexHub.h"
#include "Plex/PlexItem.h"
#include "Plex/PlexLevel.h"

struct MediaContainer {
    qint64 size = 0;
    std::optional<qint64> totalSize;
    std::optional<QString> machineIdentifier;
    QList<PlexItem> metadata;
    QList<PlexDirectory> directories;
    QList<PlexHub> hubs;
    QList<PlexLevel> levels;

    static std::optional<MediaContainer> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        MediaContainer c;
        // A size that can't be read becomes 0, but totalSize stays absent, so callers can tell an
        // unstated total from a total of 0.
        c.size = o->int64(u"size").value_or(0);
        c.totalSize = o->int64(u"totalSize");
        c.machineIdentifier = o->str(u"machineIdentifier");
        c.metadata = o->list<PlexItem>(u"Metadata");
        c.directories = o->list<PlexDirectory>(u"Directory");
        c.hubs = o->list<PlexHub>(u"Hub");
        c.levels = o->list<PlexLevel>(u"Level");
        return c;
    }
};
