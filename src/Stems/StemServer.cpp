/*
 * Keeps a local copy of a stem server's index and work queue, and answers lookups from it. Two
 * timer loops, one for the index and one for the queue, each run a pass, sleep and run again; a
 * poll that sees the count of finished songs change also refreshes the index. New values are
 * swapped in under one mutex and signals go out after it is released, so other threads read whole
 * snapshots. Coroutines that go on using the object after a wait test a QPointer first, because it
 * may be gone by then.
 */
#include "Stems/StemServer.h"

#include "Core/AppActivity.h"
#include "Core/AtomicFile.h"
#include "Core/Http.h"
#include "Core/HttpError.h"
#include "Core/HttpRequest.h"
#include "Core/LenientObject.h"
#include "Core/OnPool.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "Core/StoreFile.h"
#include "Core/Url.h"
#include "Stems/StemIndexFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <cmath>

namespace {
constexpr int requestTimeoutMs = 60000;

const QString badAddress() { return QStringLiteral("Bad velquist address"); }

// No value means no transcoding: fileUrl() then leaves fmt and br out of the address, and
// prepare() sends nothing.
std::optional<int> kbps(StemQuality q) {
    switch (q) {
    case StemQuality::Lossless:
        return std::nullopt;
    case StemQuality::High:
        return 256;
    case StemQuality::Standard:
        return 160;
    case StemQuality::Saver:
        return 96;
    }
    // Reached only by a value outside the enumerators; leaving out a default label lets the
    // compiler warn when one is added.
    return std::nullopt;
}

// A URL the requests can use: it parses strictly and names a host.
std::optional<QUrl> parse(const QString &text) {
    QUrl u(text, QUrl::StrictMode);
    // An empty base leaves a text such as "/api/info", which is a valid relative URL, so validity
    // alone would let it through.
    if (!u.isValid() || u.host().isEmpty())
        return std::nullopt;
    return u;
}

// Undoes the newline join in find(). Skipping empty parts makes an empty setting give no roots
// instead of one empty root.
QStringList rootsOf(const QString &setting) { return setting.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// Writes to why only on failure, so refreshBody() can test it for emptiness to learn whether the
// parse was the trouble.
std::optional<QJsonObject> jsonObject(const QByteArray &body, QString *why) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("The answer of velquist could not be read: ") + error.errorString();
        return std::nullopt;
    }
    // A body such as [] parses without error but is refused here, since callers look values up by
    // name.
    if (!doc.isObject()) {
        *why = QStringLiteral("The answer of velquist could not be read: not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

// What the refresh builds off the GUI thread from a 2xx index reply.
struct Built {
    std::shared_ptr<StemIndex> index; // null when the body did not decode
};
} // namespace

std::optional<int> StemServer::bitRate(StemQuality q) { return kbps(q); }

StemServer::StemServer(Http *http, Settings *settings, const QString &dir, QObject *parent)
    : QObject(parent), http_(http), settings_(settings),
      indexFile_(QDir(dir).filePath(QStringLiteral("stem_index.json"))),
      etagFile_(QDir(dir).filePath(QStringLiteral("stem_index.etag"))), index_(std::make_shared<StemIndex>()) {
    // Set directly, with neither lock nor signal: during construction no other thread or slot
    // knows the object yet.
    if (settings_->stemServerOff())
        status_ = StemServerStatus::off();
    else
        loadStored();
    // Single shot keeps the passes of one loop apart, as the timer is started again only when a
    // pass has ended.
    indexSleep_.setSingleShot(true);
    queueSleep_.setSingleShot(true);
    connect(&indexSleep_, &QTimer::timeout, this, &StemServer::indexTick);
    connect(&queueSleep_, &QTimer::timeout, this, &StemServer::queueTick);
    // The ticks come last because a pass may begin at once, and it relies on the members, the
    // stored index and the connections above.
    indexTick();
    queueTick();
}

StemServer::~StemServer() = default;

// ---- snapshots ---------------------------------------------------------------------------------------

std::shared_ptr<StemIndex> StemServer::index() const {
    // Copying the pointer is enough: the caller's index stays alive and readable even if install()
    // swaps in another a moment later.
    std::lock_guard g(mutex_);
    return index_;
}

StemServerStatus StemServer::status() const {
    std::lock_guard g(mutex_);
    return status_;
}

std::optional<QString> StemServer::current() const {
    std::lock_guard g(mutex_);
    return current_;
}

// Copying under the lock is cheap, since QSet shares its data until one side changes it.
QSet<QString> StemServer::pending() const {
    std::lock_guard g(mutex_);
    return pending_;
}

QSet<QString> StemServer::failed() const {
    std::lock_guard g(mutex_);
    return failed_;
}

// The list has no lock of its own, so it must be changed on the thread that runs
// callIndexListeners().
void StemServer::addIndexListener(std::function<void()> listener) { indexListeners_.push_back(std::move(listener)); }

void StemServer::install(std::shared_ptr<StemIndex> index) {
    {
        // The lock ends before the signal, because a directly connected slot may call index(), and
        // one thread can't lock a std::mutex twice.
        std::lock_guard g(mutex_);
        index_ = std::move(index);
    }
    emit indexChanged();
}

void StemServer::callIndexListeners() {
    const auto listeners = indexListeners_; // a listener may add another
    // Only the local copy is touched here, so the loop also survives a listener that deletes the
    // server; refreshBody() checks for that after installing a new index.
    for (const auto &l : listeners)
        l();
}

void StemServer::setStatus(const StemServerStatus &status) {
    {
        std::lock_guard g(mutex_);
        // An equal status ends here without a signal, so repeated refreshes with the same outcome
        // don't disturb listeners.
        if (status_ == status)
            return;
        status_ = status;
    }
    emit statusChanged();
}

void StemServer::setQueue(std::optional<QString> current, QSet<QString> pending, QSet<QString> failed) {
    // Read before the lock is taken, as liveLine() locks the same mutex.
    const std::optional<QString> lineBefore = liveLine();
    bool currentMoved, pendingMoved, failedMoved;
    {
        std::lock_guard g(mutex_);
        // The comparisons must precede the moves below, which give the new values away. All three
        // are swapped under one lock because liveLine() and state() read several of them together.
        currentMoved = current_ != current;
        pendingMoved = pending_ != pending;
        failedMoved = failed_ != failed;
        current_ = std::move(current);
        pending_ = std::move(pending);
        failed_ = std::move(failed);
    }
    if (currentMoved)
        emit currentChanged();
    if (pendingMoved)
        emit pendingChanged();
    if (failedMoved)
        emit failedChanged();
    // The line holds a name and a count, not the paths, so it can stay the same when the sets
    // change: one pending path replaced by another still reads "1 queued for stems".
    if (liveLine() != lineBefore)
        emit liveLineChanged();
}

// ---- request form ------------------------------------------------------------------------------------

QString StemServer::base() const {
    QString b = settings_->stemUrl();
    // Slashes are trimmed at both ends because the paths joined on begin with one. "/host//" has
    // size 7; from stops at 1 and to at 5, so mid(1, 4) gives "host". A text of slashes alone
    // gives an empty base.
    qsizetype from = 0, to = b.size();
    while (from < to && b[from] == QLatin1Char('/'))
        ++from;
    while (to > from && b[to - 1] == QLatin1Char('/'))
        --to;
    return b.mid(from, to - from);
}

QUrl StemServer::url(const QString &path, const std::vector<QueryItem> &items) const {
    // An empty or unusable base throws here. Refreshes, polls, prepare() and peaks() catch that
    // themselves, while stemNow() lets it reach its caller.
    const std::optional<QUrl> u = parse(base() + path);
    if (!u)
        throw PlainError(badAddress());
    return Url::with(*u, items);
}

HttpRequest StemServer::request(const QUrl &url, const QByteArray &method) const {
    HttpRequest r(url, method);
    r.timeoutMs = requestTimeoutMs;
    // The token goes in a header here; fileUrl() puts it in the query because it hands out a bare
    // address, with no request to carry headers.
    const QString token = settings_->stemToken();
    if (!token.isEmpty())
        r.setHeader(QByteArrayLiteral("X-Stem-Token"), token.toUtf8());
    return r;
}

// ---- lookups -----------------------------------------------------------------------------------------

std::optional<StemEntry> StemServer::find(const Track &track) const {
    if (settings_->stemServerOff())
        return std::nullopt;
    const std::shared_ptr<StemIndex> idx = index();
    // A key on the track decides alone: when no entry has it the answer is none, with no second
    // try by file path.
    if (track.stemKey) {
        for (const StemEntry &e : idx->entries())
            if (e.key == *track.stemKey)
                return e;
        return std::nullopt;
    }
    // The entry is copied because the pointer leads into idx, and that index may be released once
    // this call returns.
    std::optional<StemEntry> found;
    if (const StemEntry *e = idx->find(track.partFile.value_or(QString()), track.durationMs))
        found = *e;
    // Learned prefixes outlive this index and the process through the setting.
    const QString roots = idx->learned().join(QLatin1Char('\n'));
    // Saved only when different, so a lookup that learns nothing writes nothing. The next index
    // built reads these roots back through rootsOf().
    if (roots != settings_->stemRoots())
        settings_->setStemRoots(roots);
    return found;
}

StemQuality StemServer::effectiveQuality(StemQuality wanted) const {
    if (wanted == StemQuality::Lossless)
        return wanted;
    // Holds what the last readable info answer said; a failed refresh leaves it as it was.
    if (transcode_.load())
        return wanted;
    // Reachable but unable to make Opus: only the stored files exist. While it is away, copies
    // already cached at the wanted quality stay usable.
    if (status().kind == StemServerStatus::Kind::online)
        return StemQuality::Lossless;
    return wanted;
}

std::optional<QUrl> StemServer::fileUrl(const StemEntry &entry, const StemFile &file, StemQuality quality) const {
    // Pieces are encoded one by one so that the key's slashes stay separators while special
    // characters inside a name can't end the path. Key "A/B?" with file "x.flac" gives
    // "/file/A/B%3F/x.flac"; a slash inside the file name would become %2F.
    QStringList pieces = entry.key.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    pieces << file.file;
    for (QString &p : pieces)
        p = QString::fromLatin1(QUrl::toPercentEncoding(p));
    const std::optional<QUrl> u = parse(base() + QStringLiteral("/file/") + pieces.join(QLatin1Char('/')));
    if (!u)
        return std::nullopt;
    std::vector<QueryItem> items;
    if (const auto br = kbps(quality)) {
        items.emplace_back(QStringLiteral("fmt"), QStringLiteral("opus"));
        items.emplace_back(QStringLiteral("br"), *br);
    }
    const QString token = settings_->stemToken();
    if (!token.isEmpty())
        items.emplace_back(QStringLiteral("token"), token);
    return Url::with(*u, items);
}

std::optional<QString> StemServer::liveLine() const {
    std::optional<QString> cur;
    qsizetype n;
    {
        // The name and the count are read under one lock so that they belong to the same poll; the
        // text is built after it is released.
        std::lock_guard g(mutex_);
        cur = current_;
        n = pending_.size();
    }
    if (cur) {
        // Keeps the last path part without its extension: "a/Song.live.mp3" shows as "Song.live".
        // A dot in first place, as in ".mp3", is left alone so the name can't become empty.
        QString name = cur->section(QLatin1Char('/'), -1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            name.truncate(dot);
        QString line = QStringLiteral("Stemming \u201C") + name + QStringLiteral("\u201D");
        if (n > 0)
            line += QStringLiteral(" \u00B7 ") + QString::number(n) + QStringLiteral(" queued");
        return line;
    }
    if (n > 0)
        return QString::number(n) + QStringLiteral(" queued for stems");
    return std::nullopt;
}

std::optional<StemState> StemServer::state(const Track &track) const {
    if (!track.partFile || track.partFile->isEmpty())
        return std::nullopt;
    // Must come before the lock below, since find() calls index(), which takes the same mutex.
    if (find(track))
        return std::nullopt;
    const QString &p = *track.partFile;
    std::lock_guard g(mutex_);
    // The server's current path may be shorter than the track's. The added slash makes whole
    // folder names match: "/music/a/b.mp3" ends with "/a/b.mp3", but "/music/xa/b.mp3" doesn't.
    if (current_ && (p == *current_ || p.endsWith(QLatin1Char('/') + *current_)))
        return StemState::stemming;
    // Pending is tested before failed, so a failed path that waits again counts as queued. Both
    // sets need the exact path.
    if (pending_.contains(p))
        return StemState::queued;
    if (failed_.contains(p))
        return StemState::failed;
    return std::nullopt;
}

// ---- prepare and peaks -------------------------------------------------------------------------------

void StemServer::prepare(const StemEntry &entry, StemQuality quality) {
    // Lossless has no bit rate, so there is no copy to ask for.
    const std::optional<int> br = kbps(quality);
    if (!br)
        return;
    QUrl u;
    try {
        // Built on the calling thread; a bad address is dropped quietly, as the caller gets no
        // answer either way.
        u = url(QStringLiteral("/api/prepare"),
                {{QStringLiteral("key"), entry.key}, {QStringLiteral("fmt"), "opus"}, {QStringLiteral("br"), *br}});
    } catch (const std::exception &) {
        return;
    }
    // Handed to the GUI thread, where the request layer lives; the caller does not wait.
    QMetaObject::invokeMethod(
        this, [this, u] { sendPrepare(u); }, Qt::QueuedConnection);
}

// The address is taken by value because the lambda that passes it is gone while the request is
// still waiting.
QCoro::Task<> StemServer::sendPrepare(QUrl u) {
    try {
        co_await http_->session(request(u, QByteArrayLiteral("POST")));
    } catch (const std::exception &) {
        // the answer and any failure are ignored
    }
}

// The entry is taken by value so that it outlives the waits. A failed request or a malformed
// answer gives none, while a single odd value only becomes 0.
QCoro::Task<std::optional<QMap<QString, QList<float>>>> StemServer::peaks(StemEntry entry, int buckets) {
    QUrl u;
    try {
        u = url(QStringLiteral("/api/peaks"), {{QStringLiteral("key"), entry.key}, {QStringLiteral("n"), buckets}});
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    // Only what was asked is taken: the entry's stems (any, up to maxPeakStems, when it names none) with
    // `buckets` values each. A far larger answer is cut off as it arrives.
    const qsizetype stemCount = entry.stems.isEmpty() ? maxPeakStems : entry.stems.size();
    HttpRequest r = request(u);
    // A fixed 64 KiB for names and punctuation plus room for the values: 4 stems of 1000 buckets
    // allow 65536 + 4 * 1000 * 24 = 161536 bytes. A negative bucket count adds nothing.
    r.maxBytes = (qint64(64) << 10) + qint64(stemCount) * std::max(buckets, 0) * maxPeakValueBytes;
    QByteArray body;
    try {
        body = co_await http_->data(std::move(r));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    QSet<QString> wanted;
    for (const StemFile &f : entry.stems)
        wanted.insert(f.name);
    // Decoded on the pool: the answer may still be a few megabytes.
    auto decoding = onPool(
        [body = std::move(body), wanted = std::move(wanted), buckets]() -> std::optional<QMap<QString, QList<float>>> {
            const QJsonDocument doc = QJsonDocument::fromJson(body);
            if (!doc.isObject() || !doc.object().value(QStringLiteral("stems")).isObject())
                return std::nullopt;
            const QJsonObject stems = doc.object().value(QStringLiteral("stems")).toObject();
            QMap<QString, QList<float>> out;
            for (auto it = stems.begin(); it != stems.end(); ++it) {
                // Tested before the filter, so a stem that isn't an array spoils the whole answer
                // even when nobody asked for that stem.
                if (!it.value().isArray())
                    return std::nullopt;
                // An empty wanted set lets any name through; the cap holds in both cases.
                if ((!wanted.isEmpty() && !wanted.contains(it.key())) || out.size() >= maxPeakStems)
                    continue;
                const QJsonArray array = it.value().toArray();
                QList<float> values;
                values.reserve(std::min<qsizetype>(array.size(), std::max(buckets, 0)));
                for (const QJsonValue &v : array) {
                    if (values.size() >= buckets)
                        break;
                    // Values arrive in thousandths: 734.9 is cut to 734 and becomes 0.734.
                    // Anything but a number becomes 0 instead of being skipped, so later values
                    // keep their bucket.
                    values << (v.isDouble() ? float(std::trunc(v.toDouble()) / 1000.0) : 0.0f);
                }
                out.insert(it.key(), values);
            }
            return out;
        });
    co_return co_await std::move(decoding);
}

// ---- index -------------------------------------------------------------------------------------------

void StemServer::loadStored() {
    // A missing or undecodable file leaves the empty index from the constructor in place.
    const std::optional<QByteArray> bytes = StoreFile::read(indexFile_, maxIndexFileBytes, QStringLiteral("stems"));
    if (!bytes)
        return;
    const std::optional<StemIndexFile> file = StemIndexFile::decode(*bytes);
    if (!file)
        return;
    // Only the index changes here; the status stays unknown until a refresh succeeds or fails.
    install(std::make_shared<StemIndex>(file->tracks, rootsOf(settings_->stemRoots())));
}

QCoro::Task<> StemServer::refresh(bool force) {
    // The body tests this pointer before it starts, in case the server has gone by the time its
    // turn comes. pollQueue() works the same way with its own lock.
    QPointer<StemServer> self(this);
    auto body = [self, force]() -> QCoro::Task<> {
        if (self)
            co_await self->refreshBody(force);
    };
    co_await refreshLock_.run(std::move(body));
}

QCoro::Task<> StemServer::refreshBody(bool force) {
    QPointer<StemServer> self(this);
    if (settings_->stemServerOff()) {
        // Counted before the swap so that listeners hear of the emptying once: the next pass
        // counts 0 and doesn't call them.
        const qsizetype had = index()->entries().size();
        install(std::make_shared<StemIndex>());
        setQueue(std::nullopt, {}, {});
        setStatus(StemServerStatus::off());
        if (had > 0)
            callIndexListeners();
        co_return;
    }

    QString failure;
    try {
        // Asked before the index because its answer goes into the online status; a failure here
        // skips the index request and ends as offline.
        const QByteArray infoBody = co_await http_->data(request(url(QStringLiteral("/api/info"))));
        if (!self)
            co_return;
        QString why;
        const std::optional<QJsonObject> info = jsonObject(infoBody, &why);
        if (!info)
            throw PlainError(why);
        const bool ffmpeg = LenientObject(*info).boolean(u"ffmpeg").value_or(false);
        // Stored before the index request, so effectiveQuality() has the new answer even if that
        // request fails.
        transcode_.store(ffmpeg);

        QByteArray etag;
        // The tag is sent only while the index file exists, because a 304 brings no body to
        // rebuild it from. With force no tag is sent, so the server has no reason to answer 304.
        if (!force && QFile::exists(indexFile_)) {
            QFile f(etagFile_);
            if (f.open(QIODevice::ReadOnly))
                etag = f.readAll();
        }
        HttpRequest req = request(url(QStringLiteral("/api/index")));
        if (!etag.isEmpty())
            req.setHeader(QByteArrayLiteral("If-None-Match"), etag);
        // Straight to the network: the status (304 included) is read here, no offline copy stands in.
        const HttpResponse reply = co_await http_->session(req);
        if (!self)
            co_return;
        if (reply.status == 304) {
            // Nothing is installed or written and no listener is called; only the status can
            // change.
            setStatus(StemServerStatus::online(index()->entries().size(), ffmpeg));
            co_return;
        }
        if (!reply.ok())
            throw HttpError(reply.status, QStringLiteral("velquist answered ") + QString::number(reply.status));

        const QByteArray body = reply.body;
        const QByteArray newEtag = reply.header(QByteArrayLiteral("ETag"));
        bool hasEtag = false;
        // HTTP header names ignore case, so "etag" counts as well.
        for (const auto &h : reply.headers)
            hasEtag |= h.first.compare("ETag", Qt::CaseInsensitive) == 0;
        // Everything the work needs is copied out first: it runs on another thread and must not
        // reach into this object, which may be deleted meanwhile.
        const QStringList roots = rootsOf(settings_->stemRoots());
        const QString indexFile = indexFile_, etagFile = etagFile_;
        // Decoding, building the lookup table and writing the files happen off the GUI thread; the
        // finished index comes back here (the future's watcher lives on this thread).
        auto work = [body, newEtag, hasEtag, roots, indexFile, etagFile]() -> Built {
            std::optional<StemIndexFile> file = StemIndexFile::decode(body);
            if (!file)
                return {};
            Built b{std::make_shared<StemIndex>(std::move(file->tracks), roots)};
            AtomicFile::write(indexFile, body); // a failure leaves the old copy; the new index still counts
            if (hasEtag)
                AtomicFile::write(etagFile, newEtag);
            return b;
        };
        QFuture<Built> future = QtConcurrent::run(std::move(work));
        const Built built = co_await future;
        if (!self)
            co_return;
        // The body is parsed again only for a better message: broken JSON yields the parser's
        // words, while a proper object that still didn't decode leaves why empty and gets the
        // general text.
        if (!built.index) {
            QString why;
            jsonObject(body, &why);
            throw PlainError(why.isEmpty() ? QStringLiteral("The answer of velquist could not be read") : why);
        }
        // Installed before the listeners run, so index() already gives them the new one; the
        // online status follows last.
        install(built.index);
        callIndexListeners();
        if (!self)
            co_return;
        setStatus(StemServerStatus::online(built.index->entries().size(), ffmpeg));
        co_return;
    } catch (const AppError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // The held index isn't touched, so lookups go on from it while the server is away, and its
    // size is reported with the reason.
    setStatus(StemServerStatus::offline(failure, index()->entries().size()));
}

// ---- work queue --------------------------------------------------------------------------------------

QCoro::Task<> StemServer::pollQueue() {
    QPointer<StemServer> self(this);
    auto body = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->pollBody();
    };
    co_await pollLock_.run(std::move(body));
}

QCoro::Task<> StemServer::pollBody() {
    QPointer<StemServer> self(this);
    // Leaves the queue values alone; clearing them after a switch-off is the work of
    // refreshBody().
    if (settings_->stemServerOff() || base().isEmpty())
        co_return;
    QByteArray body;
    try {
        body = co_await http_->data(request(url(QStringLiteral("/api/queue"))));
    } catch (const std::exception &) {
        co_return; // the last good poll stays visible
    }
    if (!self)
        co_return;
    // jsonObject() needs somewhere to put its message, but a poll reports no errors, so it is
    // dropped.
    QString why;
    const std::optional<QJsonObject> o = jsonObject(body, &why);
    if (!o)
        co_return;
    const LenientObject q(*o);
    const qint64 done = q.int64(u"done").value_or(0);
    // Compared for difference, not growth: after 5, an answer of 7 causes a refresh and so does 0.
    // A missing count reads as 0. The refresh runs inside the poll but takes a separate lock, so
    // the two can't block each other.
    const std::optional<qint64> before = lastDone_;
    lastDone_ = done;
    const QStringList pending = q.list<QString>(u"pending");
    const QStringList failed = q.list<QString>(u"failed");
    setQueue(q.str(u"current"), QSet<QString>(pending.begin(), pending.end()),
             QSet<QString>(failed.begin(), failed.end()));
    // Songs finished since the last poll show up at once; the first poll only records the count.
    if (before && *before != done)
        co_await refresh(false);
}

QCoro::Task<int> StemServer::stemNow(QList<Track> tracks) {
    QPointer<StemServer> self(this);
    QStringList paths;
    QSet<QString> seen;
    for (const Track &t : std::as_const(tracks)) {
        // Skips tracks that already have stems and those without a file path to send.
        if (find(t) || !t.partFile)
            continue;
        // The set finds repeats and the list keeps the order: three tracks over two files send two
        // paths, and 2 is the answer.
        if (!seen.contains(*t.partFile)) {
            seen.insert(*t.partFile);
            paths << *t.partFile;
        }
    }
    if (paths.isEmpty())
        co_return 0;

    HttpRequest req = request(url(QStringLiteral("/api/stem")), QByteArrayLiteral("POST"));
    req.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    // The body has the form {"paths":["a.mp3","b.mp3"]}.
    req.body = QJsonDocument(QJsonObject{{QStringLiteral("paths"), QJsonArray::fromStringList(paths)}})
                   .toJson(QJsonDocument::Compact);
    const HttpResponse reply = co_await http_->session(req); // a transport error reaches the caller as is
    if (!self)
        co_return 0;
    const int code = reply.status;
    if (code >= 200 && code <= 299) {
        // Shows the sent paths as queued at once, on top of what is held; the next good poll
        // replaces them with the server's own list.
        for (const QString &p : std::as_const(paths)) {
            QSet<QString> pending = this->pending();
            pending.insert(p);
            setQueue(current(), pending, failed());
        }
        pollQueue(); // runs on by itself; its refresh, if any, included
        co_return int(paths.size());
    }
    QString message;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isObject() && doc.object().value(QStringLiteral("error")).isString())
        message = doc.object().value(QStringLiteral("error")).toString();
    // A 404 gets this text even if the body holds an error of its own. Other codes prefer the
    // server's text and fall back to the bare number.
    if (code == 404)
        message = QStringLiteral("velquist needs updating for Stem Now");
    else if (message.isEmpty())
        message = QStringLiteral("velquist answered ") + QString::number(code);
    throw HttpError(code, message);
}

// ---- loops -------------------------------------------------------------------------------------------

// Each loop sleeps on a timer the server owns and runs one pass at a time, so no coroutine waits on
// once the server is gone.
bool StemServer::whenActive(void (StemServer::*tick)()) {
    // True lets the caller run its pass now. On false the timer isn't started, so the loop rests
    // until the callback below runs the tick again.
    if (AppActivity::isActive())
        return true;
    AppActivity::whenActive([self = QPointer<StemServer>(this), tick] {
        // Hand-off to the server's thread, which alone may look at the pointer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, tick] {
                // The tick asks whenActive() again, so if the app has gone inactive in the
                // meantime it simply registers once more.
                if (self)
                    (self.data()->*tick)();
            },
            Qt::QueuedConnection);
    });
    return false;
}

void StemServer::indexTick() {
    if (whenActive(&StemServer::indexTick))
        indexPass();
}

void StemServer::queueTick() {
    if (whenActive(&StemServer::queueTick))
        queuePass();
}

QCoro::Task<> StemServer::indexPass() {
    QPointer<StemServer> self(this);
    // The pause counts from the end of the refresh: with 60000 ms and a refresh of 5 seconds, the
    // next begins about 65 seconds after this one did.
    co_await refresh(false);
    if (self)
        self->indexSleep_.start(self->timing.indexMs);
}

QCoro::Task<> StemServer::queuePass() {
    QPointer<StemServer> self(this);
    co_await pollQueue();
    if (!self)
        co_return;
    // Reads what the poll left behind; after a failed poll the last good values decide between the
    // 4 second and the 30 second default pause.
    const bool busy = self->current() || !self->pending().isEmpty();
    self->queueSleep_.start(busy ? self->timing.busyMs : self->timing.idleMs);
}
