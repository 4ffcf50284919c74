#pragma once
// The stem server's connection status as the last refresh left it. Any thread (a plain value).
#include <QString>

struct StemServerStatus {
    enum class Kind { online, offline, unknown, off };

    Kind kind = Kind::unknown;
    qint64 tracks = 0;       // online: entries of the index held
    bool transcode = false;  // online: the server can make Opus copies
    QString reason;          // offline: why the last refresh failed
    qint64 cachedTracks = 0; // offline: entries of the index still held

    static StemServerStatus online(qint64 tracks, bool transcode) { return {Kind::online, tracks, transcode, {}, 0}; }
    static StemServerStatus offline(const QString &reason, qint64 cachedTracks) {
        return {Kind::offline, 0, false, reason, cachedTracks};
    }
    static StemServerStatus unknown() { return {}; }
    static StemServerStatus off() { return {Kind::off, 0, false, {}, 0}; }

    bool operator==(const StemServerStatus &) const = default;
};
