#pragma once
// A fake stem server on a FakePeer: server info, the index with ETags and 304s, the work queue, Stem Now,
// prepare, peaks and stem files under "/file/" (with byte ranges). When a token is set, every "/api/"
// request must carry it in "X-Stem-Token" (401 otherwise) and every file request in the "token" query
// item (403 otherwise). Any thread: the peer serves on its own thread, the state is under a lock.
#include "support/FakePeer.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

class FakeStemServer {
public:
    explicit FakeStemServer(const QList<QHostAddress> &addresses = {});

    FakePeer &peer() { return peer_; }
    QUrl base() const { return peer_.base(); }
    // The base address as text, as the listener would type it.
    QString address() const { return peer_.base().toString(); }

    void setToken(const QByteArray &token);
    void setFfmpeg(bool ffmpeg);
    void setTracks(qint64 tracks);
    // 0: answer normally; any other code: answer "/api/info" with that status and no body.
    void setInfoStatus(int status);
    // The index body and its ETag (none when empty); a request whose "If-None-Match" equals the ETag gets 304.
    void setIndex(const QByteArray &body, const QByteArray &etag = {});
    // 0: answer normally; any other code: answer "/api/index" with that status.
    void setIndexStatus(int status);

    // The work queue "/api/queue" answers; `current` empty means none.
    void setQueue(const QStringList &pending, const QString &current, qint64 done, const QStringList &failed = {});
    // 0: answer normally; any other code: answer "/api/queue" with that status.
    void setQueueStatus(int status);

    // Stem Now: by default 201, and the paths join the queue's pending list. Another status answers with
    // `body` and leaves the queue alone.
    void setStemReply(int status, const QByteArray &body = {});
    // The "paths" of every Stem Now request received, in order.
    QList<QStringList> stemRequests() const;

    // The body "/api/peaks" answers; by default {"stems": {"vocals": [0, 500, 1000, ...]}} with "n" values.
    void setPeaks(const QByteArray &body);

    // Serves `localFile` at "/file/" + `path` (the decoded path, e.g. "Artist/Album/01 Song/vocals.flac").
    void addFile(const QString &path, const QString &localFile);

    // Requests received on `path` (decoded path without the query).
    std::vector<FakeRequest> requests(const QString &path) const;
    int count(const QString &path) const { return peer_.count(path); }

private:
    bool tokenOk(const FakeRequest &r) const; // caller holds mutex_

    mutable std::mutex mutex_;
    QByteArray token_;
    bool ffmpeg_ = false;
    qint64 tracks_ = 0;
    int infoStatus_ = 0;
    QByteArray index_ = "{\"version\":1,\"tracks\":[]}";
    QByteArray etag_;
    int indexStatus_ = 0;
    QStringList pending_;
    QString current_;
    qint64 done_ = 0;
    QStringList failed_;
    int queueStatus_ = 0;
    int stemStatus_ = 201;
    QByteArray stemBody_;
    QList<QStringList> stemRequests_;
    std::optional<QByteArray> peaks_;
    QHash<QString, QString> files_;
    FakePeer peer_; // last: stops serving before the state its handlers read goes away
};
