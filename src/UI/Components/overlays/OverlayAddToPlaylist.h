#pragma once
// A request for the add-to-playlist sheet. GUI thread.
#include "Plex/Track.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <optional>

struct OverlayAddToPlaylist {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ active)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(int count READ count)
public:
    QUuid id; // null: no sheet
    QList<Track> tracks;
    QString title;               // the album, artist or playlist the songs come from; empty for one song
    std::optional<QString> skip; // a server playlist not to offer (the one the songs come from)
    bool active() const { return !id.isNull(); }
    int count() const { return int(tracks.size()); }
};
