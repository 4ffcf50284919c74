#pragma once
// A fake lyrics service on a FakePeer: "/api/get" (one record) and "/api/search" (an array of records),
// each answering what the test set, with any status, and a log of the requests received.
// Any thread: the peer serves on its own thread, the answers are under a lock.
#include "support/FakePeer.h"

#include <QByteArray>
#include <mutex>

class FakeLyrics {
public:
    FakeLyrics();

    FakePeer &peer() { return peer_; }
    // The service's base address, ending in "/api/".
    QUrl base() const { return peer_.url(QStringLiteral("/api/")); }

    // What "get" answers; by default 404 with the service's "not found" body.
    void setGet(const QByteArray &body, int status = 200);
    // What "search" answers; by default 200 with an empty array.
    void setSearch(const QByteArray &body, int status = 200);
    // Requests received by one operation ("get" or "search"), in order.
    std::vector<FakeRequest> requests(const QString &operation) const;

private:
    mutable std::mutex mutex_;
    FakeResponse get_;
    FakeResponse search_;
    FakePeer peer_; // last: stops serving before the answers its handlers read go away
};
