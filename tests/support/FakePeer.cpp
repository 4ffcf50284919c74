/*
 * Runs a small HTTP/1.1 server on its own thread and shapes its answers on request: delayed, held,
 * throttled, trickled, cut short or never sent. A connection parses one request at a time, asks
 * the peer's dispatch() for the answer, and then pump() writes it in steps driven by the socket's
 * bytesWritten signal and by timers. Sockets and connections are touched on the server thread,
 * while routes, logs and held answers are shared with the test under the peer's mutex. Calls that
 * reach the sockets are therefore posted to the worker object on that thread.
 */
#include "support/FakePeer.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <stdexcept>
#include <utility>

static QPair<QByteArray, QByteArray> hdr(const QByteArray &a, const QByteArray &b) { return {a, b}; }

// The first match wins; a missing header and an empty one both give an empty array.
QByteArray FakeRequest::header(const QByteArray &name) const {
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

FakeResponse FakeResponse::json(const QByteArray &body, int status) {
    FakeResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(hdr("Content-Type", "application/json"));
    return r;
}

FakeResponse FakeResponse::text(const QByteArray &body, int status) {
    FakeResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(hdr("Content-Type", "text/plain"));
    return r;
}

// Carries no body and no content type; respond() still adds "Content-Length: 0", so the client
// need not wait for a close.
FakeResponse FakeResponse::code(int code) {
    FakeResponse r;
    r.status = code;
    return r;
}

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// One client connection; lives on the server thread.
class Conn : public QObject {
public:
    // Owned by its socket, so the deleteLater() on disconnect removes both. bytesWritten calls
    // pump() again, which is how an answer moves on to its next piece or its end.
    Conn(QTcpSocket *s, FakePeer *peer) : QObject(s), sock_(s), peer_(peer) {
        connect(s, &QTcpSocket::readyRead, this, [this] { onRead(); });
        connect(s, &QTcpSocket::disconnected, this, [this] {
            // The client went away while its answer was pending: an aborted request.
            if (busy_ && !written_)
                peer_->noteAborted(current_);
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    }

private:
    void onRead() {
        buf_ += sock_->readAll();
        parse();
    }

    void parse() {
        // Handles one request at a time: bytes that arrive during an answer stay in buf_ until
        // finish() calls parse() again.
        while (!busy_) {
            const int end = buf_.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes.
            const QList<QByteArray> lines = buf_.left(end).split('\n');
            FakeRequest req;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.target = first.value(1);
            const QUrl target = QUrl::fromEncoded(req.target);
            req.path = target.path();
            req.query = QUrlQuery(target);
            qint64 length = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                req.headers.append(hdr(name, value));
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            // The body has not fully arrived. Nothing was consumed, so the next read parses the
            // head again: with end at 100 and a length of 20, it takes 124 bytes to go on.
            if (buf_.size() < end + 4 + length)
                return;
            req.body = buf_.mid(end + 4, length);
            // Leaves buf_ starting at the next request, if the client already sent one.
            buf_.remove(0, end + 4 + length);
            req.local = sock_->localAddress();
            // Stored before the answer starts, since the disconnect handler reports this copy as
            // the aborted request.
            current_ = req;
            respond(req, peer_->dispatch(req));
        }
    }

    void respond(const FakeRequest &req, FakeResponse r) {
        // busy_ stays set and written_ stays false, so the request counts as aborted once the
        // client gives up.
        if (r.blackHole) {
            busy_ = true; // swallow everything that follows on this connection
            return;
        }
        busy_ = true;
        QByteArray body = r.body;
        HeaderList headers = r.headers;
        int status = r.status;
        if (!r.file.isEmpty()) {
            QFile f(r.file);
            if (!f.open(QIODevice::ReadOnly)) {
                status = 404;
                body.clear();
            } else {
                const qint64 total = f.size();
                // With 1000 bytes, "bytes=900-" gives 900 to 999, and so does "bytes=900-5000"
                // because the end is capped. "bytes=1000-" starts past the end and gets 416.
                const QByteArray range = req.header("Range");
                qint64 from = 0, to = total - 1;
                bool ranged = false;
                if (range.startsWith("bytes=") && !r.ignoreRange) {
                    const QList<QByteArray> parts = range.mid(6).split('-');
                    from = parts.value(0).toLongLong();
                    if (!parts.value(1).isEmpty())
                        to = qMin(parts.value(1).toLongLong(), total - 1);
                    ranged = true;
                }
                // Checked for ranged requests only: an empty file has `to` at -1 and must still
                // answer a plain request with an empty body.
                if (ranged && (from >= total || from > to)) {
                    status = 416;
                    headers.append(hdr("Content-Range", "bytes */" + QByteArray::number(total)));
                    body.clear();
                } else {
                    f.seek(from);
                    body = f.read(to - from + 1);
                    if (ranged) {
                        status = 206;
                        const QByteArray of = r.hideTotal ? QByteArray("*") : QByteArray::number(total);
                        headers.append(hdr("Content-Range", "bytes " + QByteArray::number(from) + "-" +
                                                                QByteArray::number(to) + "/" + of));
                    }
                    headers.append(hdr("Accept-Ranges", "bytes"));
                }
            }
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\n";
        // A route may supply its own Content-Length, even one that disagrees with the body; it is
        // then sent as given and no second one is added.
        bool hasLength = false;
        for (const auto &h : headers) {
            head += h.first + ": " + h.second + "\r\n";
            hasLength |= h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
        }
        if (r.noLength)
            head += "Connection: close\r\n";
        else if (!hasLength)
            head += "Content-Length: " + QByteArray::number(body.size() + qMax<qint64>(r.streamBytes, 0)) + "\r\n";
        head += "\r\n";
        // Cleared after the length was computed, so HEAD reports the size that GET would send.
        if (req.method == "HEAD")
            body.clear();
        streamLeft_ = req.method == "HEAD" ? 0 : qMax<qint64>(r.streamBytes, 0);
        // The cut counts body bytes, not the head, and the length header keeps promising the full
        // size. With a 10-byte body and 90 stream bytes, cutAfter 4 sends 4 bytes of the body, 50
        // sends the body and 40 stream bytes, and 100 or more cuts nothing.
        cut_ = r.cutAfter >= 0 && r.cutAfter < body.size() + streamLeft_;
        if (cut_ && r.cutAfter < body.size()) {
            body.truncate(r.cutAfter);
            streamLeft_ = 0;
        } else if (cut_) {
            streamLeft_ = r.cutAfter - body.size();
        }
        cut_ = cut_ || r.noLength; // without a length, the close ends the body
        pending_ = head + body;
        headLeft_ = head.size();
        throttle_ = r.throttleBytesPerSec;
        // At least one byte per tick, so a trickle always advances; zero here means no trickle.
        trickleBytes_ = r.trickleEveryMs > 0 ? qMax<qint64>(1, r.trickleBytes) : 0;
        trickleMs_ = r.trickleEveryMs;
        // A held answer can outlive its connection, as the peer keeps it until released; the
        // guarded pointer turns it into a no-op then.
        auto go = [self = QPointer<Conn>(this)] {
            if (self)
                self->pump();
        };
        // Holding takes precedence over a delay. Until pump() runs, the answer sits in pending_
        // with busy_ set.
        if (r.held)
            peer_->noteHeld(go);
        else if (r.delayMs > 0)
            QTimer::singleShot(r.delayMs, this, go);
        else
            go();
    }

    // Writes what is pending, in slices when throttled; ends or cuts the response at the end.
    void pump() {
        // Waits until the last write has drained and no timer is running. bytesWritten also fires
        // between slices, and without waiting_ it would send the next one early and defeat the
        // throttle.
        if (!busy_ || sock_->bytesToWrite() > 0 || waiting_)
            return;
        if (pending_.isEmpty() && streamLeft_ > 0) {
            // Filler is made in blocks of at most 256 KiB, so a huge stream never sits in memory
            // whole: 600 KiB goes out as 256, 256 and 88.
            const qint64 n = qMin<qint64>(streamLeft_, 256 * 1024);
            pending_ = QByteArray(n, 'x');
            streamLeft_ -= n;
        }
        if (pending_.isEmpty()) {
            finish();
            return;
        }
        if (throttle_ <= 0 && trickleBytes_ <= 0) {
            write(pending_);
            pending_.clear();
            return;
        }
        // A trickle sends the head whole: only the body drips.
        const qint64 slice =
            trickleBytes_ > 0 ? trickleBytes_ + std::exchange(headLeft_, 0) : qMax<qint64>(1, throttle_ / 20);
        // A throttled slice is a twentieth of the rate, sent every 50 ms: 100000 bytes per second
        // becomes 5000 per slice. A trickle of 1 byte after an 80-byte head sends 81 bytes first,
        // then 1 per tick.
        write(pending_.left(slice));
        pending_.remove(0, slice);
        waiting_ = true;
        QTimer::singleShot(trickleBytes_ > 0 ? trickleMs_ : 50, this, [this] {
            waiting_ = false;
            pump();
        });
    }

    void write(const QByteArray &bytes) {
        // Counts bytes handed to the socket, head included, whether or not the client reads them.
        peer_->noteSent(bytes.size());
        sock_->write(bytes);
    }

    void finish() {
        if (!busy_ || written_)
            return;
        if (cut_) {
            // Set before closing, so the disconnect this causes is not logged as a client abort
            // and a later pump() does not close again.
            written_ = true;
            // A clean close after the promised bytes: a reset could make the client drop bytes
            // it had not read yet, so what arrives before the cut would be left to chance.
            sock_->disconnectFromHost();
            return;
        }
        // Must be cleared before parse(), whose loop does nothing while busy. This serves the next
        // request on the same connection.
        busy_ = false;
        parse();
    }

    QTcpSocket *sock_;
    FakePeer *peer_;
    FakeRequest current_;
    QByteArray buf_;
    QByteArray pending_;
    qint64 throttle_ = 0;
    // Filler bytes still to be generated, beyond what pending_ holds.
    qint64 streamLeft_ = 0;
    qint64 trickleBytes_ = 0;
    int trickleMs_ = 0;
    qint64 headLeft_ = 0;
    bool busy_ = false;
    bool cut_ = false;
    bool waiting_ = false;
    bool written_ = false;
};

} // namespace

FakePeer::FakePeer(const QList<QHostAddress> &addresses) : addresses_(addresses) {
    if (addresses_.isEmpty())
        addresses_.append(QHostAddress(QHostAddress::LocalHost));
    // Checked before the thread starts, so a refused address leaves nothing running.
    for (const auto &a : addresses_)
        if (!a.isLoopback())
            throw std::runtime_error("FakePeer listens on loopback addresses only");
    // Has no parent, as moveToThread() requires; the servers become its children and are created
    // on its thread.
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    thread_.start();
    bool ok = false;
    // Blocks until the servers listen, so `ok` can be captured by reference and port_ is set
    // before anyone asks for base().
    QMetaObject::invokeMethod(
        worker_,
        [this, &ok] {
            // Every address must share one port; retry with a fresh port when another holds it.
            for (int attempt = 0; attempt < 20 && !ok; ++attempt) {
                for (QObject *c : worker_->children())
                    delete c;
                // Port 0 lets the system choose for the first address; the following ones must
                // then get that same number, or the attempt fails.
                quint16 port = 0;
                ok = true;
                for (const auto &a : addresses_) {
                    auto *srv = new QTcpServer(worker_);
                    if (!srv->listen(a, port)) {
                        ok = false;
                        break;
                    }
                    port = srv->serverPort();
                    QObject::connect(srv, &QTcpServer::newConnection, srv, [this, srv] {
                        // The socket stays a child of its server, which is how stop() finds the
                        // open connections.
                        while (QTcpSocket *s = srv->nextPendingConnection())
                            new Conn(s, this);
                    });
                }
                port_ = port;
            }
        },
        Qt::BlockingQueuedConnection);
    if (!ok)
        throw std::runtime_error("FakePeer could not listen");
}

FakePeer::~FakePeer() {
    stop();
    // Deleted on its own thread, where its servers and sockets live. This has to come before
    // quit(), because a blocking call needs the event loop still running.
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

// Closes the listeners first, so no new client gets in, then drops the open connections; requests
// still unanswered are logged as aborted. Routes, logs and the port number remain. Must not be
// called from a handler: the blocking call would wait for its own thread.
void FakePeer::stop() {
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            for (QObject *c : worker_->children()) {
                if (auto *srv = qobject_cast<QTcpServer *>(c)) {
                    srv->close();
                    for (QTcpSocket *s : srv->findChildren<QTcpSocket *>())
                        s->abort();
                }
            }
        },
        Qt::BlockingQueuedConnection);
}

QUrl FakePeer::base(int index) const {
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(addresses_.value(index).toString());
    u.setPort(port_);
    return u;
}

// The base has no trailing slash, so the argument must start with one.
QUrl FakePeer::url(const QString &pathAndQuery, int index) const { return QUrl(base(index).toString() + pathAndQuery); }

// Appended, not replaced: dispatch() searches from the back, so a later route overrides an earlier
// one, even while the peer is serving.
void FakePeer::route(const QByteArray &method, const QString &path, FakeHandler handler) {
    std::lock_guard g(mutex_);
    routes_.push_back({method, path, std::move(handler)});
}

void FakePeer::serveFile(const QString &path, const QString &file, qint64 throttle) {
    // Keeps the file's name, not its content: the file is opened for each request, so a change on
    // disk shows in the next answer.
    route("*", path, [file, throttle](const FakeRequest &) {
        FakeResponse r;
        r.file = file;
        r.throttleBytesPerSec = throttle;
        return r;
    });
}

void FakePeer::clearRoutes() {
    std::lock_guard g(mutex_);
    routes_.clear();
}

std::vector<FakeRequest> FakePeer::requests() const {
    std::lock_guard g(mutex_);
    return log_;
}

int FakePeer::count(const QString &path) const {
    std::lock_guard g(mutex_);
    int n = 0;
    for (const auto &r : log_)
        n += r.path == path;
    return n;
}

// Forgets received and aborted requests; the sent byte count and the held answers carry on.
void FakePeer::clearRequests() {
    std::lock_guard g(mutex_);
    log_.clear();
    aborted_.clear();
}

std::vector<FakeRequest> FakePeer::aborted() const {
    std::lock_guard g(mutex_);
    return aborted_;
}

qint64 FakePeer::bytesSent() const {
    std::lock_guard g(mutex_);
    return sent_;
}

void FakePeer::noteSent(qint64 bytes) {
    std::lock_guard g(mutex_);
    sent_ += bytes;
}

void FakePeer::noteHeld(std::function<void()> answer) {
    std::lock_guard g(mutex_);
    held_.push_back(std::move(answer));
}

int FakePeer::heldCount() const {
    std::lock_guard g(mutex_);
    return int(held_.size());
}

void FakePeer::releaseHeld() {
    std::vector<std::function<void()>> answers;
    {
        // Swapped out under the lock so each answer is released once; a request held after this
        // waits for the next call.
        std::lock_guard g(mutex_);
        answers.swap(held_);
    }
    // The answers write to their sockets, which live on the server thread.
    QMetaObject::invokeMethod(worker_, [answers = std::move(answers)] {
        for (const auto &answer : answers)
            answer();
    });
}

void FakePeer::noteAborted(const FakeRequest &req) {
    std::lock_guard g(mutex_);
    aborted_.push_back(req);
}

FakeResponse FakePeer::dispatch(const FakeRequest &req) {
    FakeHandler handler;
    {
        std::lock_guard g(mutex_);
        // Logged before the search, so a request that no route matches is recorded too.
        log_.push_back(req);
        for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
            const bool methodOk = it->method == "*" || it->method == req.method;
            const bool pathOk =
                it->path.endsWith(QLatin1Char('*')) ? req.path.startsWith(it->path.chopped(1)) : req.path == it->path;
            if (methodOk && pathOk) {
                // Copied out, so the handler stays valid if clearRoutes() runs while it is
                // working.
                handler = it->handler;
                break;
            }
        }
    }
    // Handlers run outside the lock so they may read the request log.
    return handler ? handler(req) : FakeResponse::code(404);
}
