#pragma once
// One track's offline download: its cache keys, whether they are stems, and how far it got. Any thread
// (a plain value).
#include "Plex/Track.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

struct DownloadRecord {
    Track track;                  // as it was when the download was asked for
    QStringList keys;             // media-cache keys of its files, in download order; empty until planned
    bool stems = false;           // the files are stem files, not the server's original
    bool done = false;            // every file complete and pinned
    std::optional<QString> error; // the failure shown to the listener
    qint64 added = 0;             // ms since 1970

    // A new record of `track` added now (whole seconds, in milliseconds).
    static DownloadRecord make(const Track &track);
    // Whole seconds since 1970 in milliseconds: the stamp of new records and groups.
    static qint64 now();

    bool failed() const { return !done && error.has_value(); }

    QJsonObject toJson() const;
    // Lenient; absent when the value is not an object or its "track" does not read.
    static std::optional<DownloadRecord> fromJson(const QJsonValue &v);

    bool operator==(const DownloadRecord &) const = default;
};
