/*
 * The constructor registers one handler per route on the peer, and the setters change the fields
 * those handlers read, so a test can alter the answers while requests come in. Handlers and
 * setters share one mutex, so each answer is built from a single consistent state. A handler
 * checks the token first, then a forced status where its route has one, and only then builds the
 * normal answer. Stem requests feed back into the queue: the paths they post appear in later queue
 * answers.
 */
#include "support/FakeStemServer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QByteArray unauthorized = R"({"error":"bad token"})";
}

FakeStemServer::FakeStemServer(const QList<QHostAddress> &addresses) : peer_(addresses) {
    peer_.route("GET", "/api/info", [this](const FakeRequest &r) {
        std::lock_guard g(mutex_);
        if (!tokenOk(r))
            return FakeResponse::json(unauthorized, 401);
        if (infoStatus_)
            return FakeResponse::code(infoStatus_);
        const QJsonObject o{{"tracks", tracks_}, {"ffmpeg", ffmpeg_}};
        return FakeResponse::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
    });
    peer_.route("GET", "/api/index", [this](const FakeRequest &r) {
        std::lock_guard g(mutex_);
        if (!tokenOk(r))
            return FakeResponse::json(unauthorized, 401);
        if (indexStatus_)
            return FakeResponse::code(indexStatus_);
        // Without the empty test, an empty If-None-Match value would equal an unset ETag and draw
        // a 304 instead of the index.
        if (!etag_.isEmpty() && r.header("If-None-Match") == etag_)
            return FakeResponse::code(304).header("ETag", etag_);
        FakeResponse resp = FakeResponse::json(index_);
        if (!etag_.isEmpty())
            resp.header("ETag", etag_);
        return resp;
    });
    peer_.route("GET", "/api/queue", [this](const FakeRequest &r) {
        std::lock_guard g(mutex_);
        if (!tokenOk(r))
            return FakeResponse::json(unauthorized, 401);
        if (queueStatus_)
            return FakeResponse::code(queueStatus_);
        QJsonObject o{{"pending", QJsonArray::fromStringList(pending_)},
                      {"done", done_},
                      {"failed", QJsonArray::fromStringList(failed_)}};
        // With nothing current the key is left out, not sent as an empty string.
        if (!current_.isEmpty())
            o.insert("current", current_);
        return FakeResponse::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
    });
    peer_.route("POST", "/api/stem", [this](const FakeRequest &r) {
        std::lock_guard g(mutex_);
        if (!tokenOk(r))
            return FakeResponse::json(unauthorized, 401);
        QStringList paths;
        // A body that is not a JSON object, or has no "paths" array, gives an empty list; an entry
        // that is not a string becomes an empty one.
        for (const QJsonValue &v : QJsonDocument::fromJson(r.body).object().value("paths").toArray())
            paths << v.toString();
        // Logged before the status is looked at, so requests answered with a forced error are
        // recorded too; those with a bad token are not.
        stemRequests_ << paths;
        if (stemStatus_ < 200 || stemStatus_ > 299)
            return FakeResponse::json(stemBody_, stemStatus_);
        // With "a" pending, posting "a", "b", "b" leaves "a", "b". Only the pending list is
        // compared, so a path that is current or failed is still added.
        for (const QString &p : std::as_const(paths))
            if (!pending_.contains(p))
                pending_ << p;
        return FakeResponse::json(stemBody_.isEmpty() ? QByteArray(R"({"queued":true})") : stemBody_, stemStatus_);
    });
    peer_.route("POST", "/api/prepare", [this](const FakeRequest &r) {
        std::lock_guard g(mutex_);
        if (!tokenOk(r))
            return FakeResponse::json(unauthorized, 401);
        return FakeResponse::json(R"({"ok":true})", 202);
    });
    peer_.route("GET", "/api/peaks", [this](const FakeRequest &r) {
        std::lock_guard g(mutex_);
        if (!tokenOk(r))
            return FakeResponse::json(unauthorized, 401);
        // The optional tells "not set" from "set to nothing": an empty body given by a test is
        // still sent as it is.
        if (peaks_)
            return FakeResponse::json(*peaks_);
        QJsonArray values;
        const int n = r.query.queryItemValue("n").toInt();
        // The values stay within 0 to 1000 and wrap: 0, 500, 1000, then 1500 % 1001 = 499, then
        // 999. A missing or non-numeric "n" reads as 0 and gives an empty array.
        for (int i = 0; i < n; ++i)
            values << (i * 500) % 1001;
        const QJsonObject o{{"stems", QJsonObject{{"vocals", values}}}};
        return FakeResponse::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
    });
    peer_.route("GET", "/file/*", [this](const FakeRequest &r) {
        std::lock_guard g(mutex_);
        // The token is fully decoded before comparing, so one with percent-encoded characters
        // still matches.
        if (!token_.isEmpty() && r.query.queryItemValue("token", QUrl::FullyDecoded).toUtf8() != token_)
            return FakeResponse::code(403);
        // Dropping the six characters of "/file/" leaves the key given to addFile:
        // "/file/A/vocals.flac" looks up "A/vocals.flac". An unknown key yields an empty name,
        // hence the 404.
        const QString file = files_.value(r.path.mid(6));
        if (file.isEmpty())
            return FakeResponse::code(404);
        FakeResponse resp;
        resp.file = file;
        return resp;
    });
}

bool FakeStemServer::tokenOk(const FakeRequest &r) const {
    return token_.isEmpty() || r.header("X-Stem-Token") == token_;
}

void FakeStemServer::setToken(const QByteArray &token) {
    std::lock_guard g(mutex_);
    token_ = token;
}

void FakeStemServer::setFfmpeg(bool ffmpeg) {
    std::lock_guard g(mutex_);
    ffmpeg_ = ffmpeg;
}

void FakeStemServer::setTracks(qint64 tracks) {
    std::lock_guard g(mutex_);
    tracks_ = tracks;
}

void FakeStemServer::setInfoStatus(int status) {
    std::lock_guard g(mutex_);
    infoStatus_ = status;
}

// Both change under one lock, so no request can see the new body with the old ETag.
void FakeStemServer::setIndex(const QByteArray &body, const QByteArray &etag) {
    std::lock_guard g(mutex_);
    index_ = body;
    etag_ = etag;
}

void FakeStemServer::setIndexStatus(int status) {
    std::lock_guard g(mutex_);
    indexStatus_ = status;
}

// Replaces the whole queue, including paths that earlier stem requests added.
void FakeStemServer::setQueue(const QStringList &pending, const QString &current, qint64 done,
                              const QStringList &failed) {
    std::lock_guard g(mutex_);
    pending_ = pending;
    current_ = current;
    done_ = done;
    failed_ = failed;
}

void FakeStemServer::setQueueStatus(int status) {
    std::lock_guard g(mutex_);
    queueStatus_ = status;
}

void FakeStemServer::setStemReply(int status, const QByteArray &body) {
    std::lock_guard g(mutex_);
    stemStatus_ = status;
    stemBody_ = body;
}

QList<QStringList> FakeStemServer::stemRequests() const {
    std::lock_guard g(mutex_);
    return stemRequests_;
}

void FakeStemServer::setPeaks(const QByteArray &body) {
    std::lock_guard g(mutex_);
    peaks_ = body;
}

void FakeStemServer::addFile(const QString &path, const QString &localFile) {
    std::lock_guard g(mutex_);
    files_.insert(path, localFile);
}

// Takes no lock here because it reads only the peer's log, none of the fields that mutex_ guards.
std::vector<FakeRequest> FakeStemServer::requests(const QString &path) const {
    std::vector<FakeRequest> out;
    for (const FakeRequest &r : peer_.requests())
        if (r.path == path)
            out.push_back(r);
    return out;
}
