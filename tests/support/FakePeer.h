#pragma once
// An HTTP/1.1 server on loopback addresses for tests: a route table, a request log, byte ranges,
// throttling, stalls, cut-off bodies and requests that are never answered.
// Runs on its own thread, so tests may block their own thread while it serves. Any thread.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct FakeRequest {
    QByteArray method;
    QString path;      // decoded path without the query
    QByteArray target; // the request target as sent: path and query, still encoded
    QUrlQuery query;
    HeaderList headers; // in the order the client sent them
    QByteArray body;
    QHostAddress local;                              // the address the request arrived on
    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
};

struct FakeResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    int delayMs = 0;                // stall before answering
    qint64 cutAfter = -1;           // send the headers and this many body bytes, then close
    bool blackHole = false;         // read the request, never answer
    QString file;                   // serve this file, honouring Range (206 / 416)
    qint64 throttleBytesPerSec = 0; // 0: as fast as the socket takes it
    bool ignoreRange = false;       // with `file`: answer 200 with the whole file whatever was asked
    bool held = false;              // answered only at the next releaseHeld(): counts what a client asks at once
    bool hideTotal = false;         // with `file`: Content-Range ends in "/*"
    // Hostile answers, each bounded so the peer stops by itself:
    qint64 streamBytes = 0;  // after `body`, this many filler bytes, written as the client takes them
    bool noLength = false;   // no Content-Length: the body runs until the peer closes
    qint64 trickleBytes = 0; // with trickleEveryMs: send the head, then the body this many bytes at a time...
    int trickleEveryMs = 0;  // ...this often

    static FakeResponse json(const QByteArray &body, int status = 200);
    static FakeResponse text(const QByteArray &body, int status = 200);
    static FakeResponse code(int status);
    FakeResponse &header(const QByteArray &name, const QByteArray &value) {
        headers.append(QPair<QByteArray, QByteArray>(name, value));
        return *this;
    }
};

using FakeHandler = std::function<FakeResponse(const FakeRequest &)>;

class FakePeer {
public:
    // Loopback addresses only; 127.0.0.1 when none are given. All listen on one port.
    explicit FakePeer(const QList<QHostAddress> &addresses = {});
    ~FakePeer();
    FakePeer(const FakePeer &) = delete;
    FakePeer &operator=(const FakePeer &) = delete;

    quint16 port() const { return port_; }
    // Base address, e.g. http://127.0.0.1:1234 ; `index` picks one of the listening addresses.
    QUrl base(int index = 0) const;
    QUrl url(const QString &pathAndQuery, int index = 0) const;

    // method "*" matches any method; a path ending in "*" matches by prefix. Later routes win.
    void route(const QByteArray &method, const QString &path, FakeHandler handler);
    void serveFile(const QString &path, const QString &file, qint64 throttleBytesPerSec = 0);
    void clearRoutes();

    std::vector<FakeRequest> requests() const;
    int count(const QString &path) const;
    // Requests whose client closed the connection before their answer was fully sent.
    std::vector<FakeRequest> aborted() const;
    void clearRequests(); // and the aborted ones
    // Answer bytes (head and body) handed to sockets so far.
    qint64 bytesSent() const;

    // Held answers not yet released, and the release of all of them (from any thread).
    int heldCount() const;
    void releaseHeld();

    // Stops listening and drops every open connection (a server that went away).
    void stop();

    // Internal: called on the server thread.
    FakeResponse dispatch(const FakeRequest &req);
    void noteAborted(const FakeRequest &req);
    void noteSent(qint64 bytes);
    void noteHeld(std::function<void()> answer);

private:
    struct Route {
        QByteArray method;
        QString path;
        FakeHandler handler;
    };
    QList<QHostAddress> addresses_;
    quint16 port_ = 0;
    QThread thread_;
    QObject *worker_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Route> routes_;
    std::vector<FakeRequest> log_;
    std::vector<FakeRequest> aborted_;
    std::vector<std::function<void()>> held_;
    qint64 sent_ = 0;
};
