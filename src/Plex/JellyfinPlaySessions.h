#pragma once
// The Jellyfin play sessions of one set of clients, one per configured server id, kept apart from the
// clients: a client rebuilt in the middle of a song (any change of the stored servers) goes on with the
// session its forerunner started instead of starting a second one and leaving the first open. Any thread.
#include "Core/AsyncLock.h"

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

class JellyfinPlaySessions {
public:
    // The song whose play session the server was told of.
    struct Report {
        QString itemId;
        QString mediaSourceId;
        QString playSessionId;
        QString playMethod;
        qint64 ticks = 0; // where it was last heard
    };
    // One server's reports go out one at a time, under `lock`, which also guards `playing`.
    struct Session {
        AsyncLock lock;
        std::optional<Report> playing;
    };

    // The session of the server `serverId`: the same one for every client of it made while another
    // still holds it.
    std::shared_ptr<Session> of(const QString &serverId) {
        std::lock_guard g(mutex_);
        std::weak_ptr<Session> &slot = sessions_[serverId];
        std::shared_ptr<Session> s = slot.lock();
        if (!s) {
            s = std::make_shared<Session>();
            slot = s;
        }
        return s;
    }

private:
    std::mutex mutex_; // guards sessions_
    QHash<QString, std::weak_ptr<Session>> sessions_;
};
