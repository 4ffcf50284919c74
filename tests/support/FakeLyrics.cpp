/*
 * Answers two routes on its own peer with stored responses, copied under the lock when a request
 * arrives, so a setter called during a test takes effect from the next request.
 */
#include "support/FakeLyrics.h"

FakeLyrics::FakeLyrics()
    : get_(
          FakeResponse::json(R"({"code":404,"name":"TrackNotFound","message":"Failed to find specified track"})", 404)),
      search_(FakeResponse::json("[]")) {
    peer_.route("GET", "/api/get", [this](const FakeRequest &) {
        std::lock_guard g(mutex_);
        return get_;
    });
    peer_.route("GET", "/api/search", [this](const FakeRequest &) {
        std::lock_guard g(mutex_);
        return search_;
    });
}

void FakeLyrics::setGet(const QByteArray &body, int status) {
    std::lock_guard g(mutex_);
    get_ = FakeResponse::json(body, status);
}

void FakeLyrics::setSearch(const QByteArray &body, int status) {
    std::lock_guard g(mutex_);
    search_ = FakeResponse::json(body, status);
}

std::vector<FakeRequest> FakeLyrics::requests(const QString &operation) const {
    std::vector<FakeRequest> out;
    // Walks a copy of the peer's log. The path excludes the query string, so "get" also finds
    // "/api/get?x=1".
    for (const FakeRequest &r : peer_.requests())
        if (r.path == QStringLiteral("/api/") + operation)
            out.push_back(r);
    return out;
}
