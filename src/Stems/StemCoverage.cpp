#include "Stems/StemCoverage.h"

#include "Core/AtomicFile.h"
#include "Core/JsonSlices.h"
#include "Core/LenientObject.h"
#include "Core/OnPool.h"
#include "Core/Settings.h"
#include "Core/StoreFile.h"
#include "Plex/ListingPager.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Plex/Track.h"
#include "Stems/StemServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {
double systemNow() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

QVariant toVariant(const std::optional<Coverage> &c) {
    if (!c)
        return {};
    return QVariantMap{{QStringLiteral("total"), c->total}, {QStringLiteral("withStems"), c->withStems}};
}
} // namespace

StemCoverage::Slim StemCoverage::Slim::of(const Track &track) {
    return StemCoverageSlim{track.ratingKey, track.albumKey, track.artistKey, track.partFile, track.durationMs};
}

std::optional<StemCoverage::Slim> StemCoverage::Slim::fromJson(const QJsonValue &v) {
    const auto o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    const std::optional<QString> k = o->str(u"k");
    const std::optional<qint64> d = o->int64(u"d");
    if (!k || !d)
        return std::nullopt;
    return StemCoverageSlim{*k, o->str(u"al"), o->str(u"ar"), o->str(u"f"), *d};
}

std::optional<StemCoverage::Listing> StemCoverage::Listing::decode(const QByteArray &data) {
    // A whole library's songs are read a slice at a time: as one document they take about nine times
    // their text. Text the cut can't follow is read whole.
    const std::optional<JsonSlices> slices = JsonSlices::cut(data, QLatin1String("tracks"));
    const std::optional<QJsonValue> rest = slices ? slices->rest() : std::nullopt;
    const auto o = LenientObject::open(rest ? *rest : QJsonValue(QJsonDocument::fromJson(data).object()));
    if (!o || (!rest && !o->value(u"tracks").isArray()))
        return std::nullopt;
    const std::optional<QString> section = o->str(u"section");
    const std::optional<double> at = o->real(u"at");
    if (!section || !at)
        return std::nullopt;
    if (!rest)
        return Listing{*section, *at, o->list<Slim>(u"tracks")};
    Listing out{*section, *at, {}};
    out.tracks.reserve(slices->count());
    for (qsizetype i = 0; i < slices->slices(); ++i) {
        const std::optional<QJsonArray> part = slices->slice(i);
        if (!part)
            return std::nullopt;
        for (const QJsonValue &v : *part)
            if (std::optional<Slim> slim = Slim::fromJson(v))
                out.tracks.push_back(std::move(*slim));
    }
    return out;
}

QByteArray StemCoverage::Listing::encode() const {
    // Written a slice of songs at a time, for the same reason as it is read so.
    constexpr qsizetype slice = 4096;
    const QJsonObject head{
        {QStringLiteral("section"), section}, {QStringLiteral("at"), at}, {QStringLiteral("tracks"), QJsonArray()}};
    QByteArray out = QJsonDocument(head).toJson(QJsonDocument::Compact);
    // The keys come in order, "tracks" last: the text ends in "[]}".
    out.chop(2);
    for (qsizetype from = 0; from < tracks.size(); from += slice) {
        QJsonArray list;
        for (qsizetype i = from; i < std::min(from + slice, tracks.size()); ++i) {
            const Slim &s = tracks[i];
            QJsonObject o{{QStringLiteral("k"), s.k}, {QStringLiteral("d"), s.d}};
            if (s.al)
                o.insert(QStringLiteral("al"), *s.al);
            if (s.ar)
                o.insert(QStringLiteral("ar"), *s.ar);
            if (s.f)
                o.insert(QStringLiteral("f"), *s.f);
            list.append(o);
        }
        const QByteArray text = QJsonDocument(list).toJson(QJsonDocument::Compact);
        if (from > 0)
            out += ',';
        out += QByteArrayView(text).sliced(1, text.size() - 2);
    }
    out += "]}";
    return out;
}

StemCoverage::StemCoverage(PlexClient *plex, StemServer *stems, Settings *settings, const QString &dir, Clock now,
                           QObject *parent)
    : QObject(parent), plex_(plex), stems_(stems), settings_(settings),
      file_(QDir(dir).filePath(QStringLiteral("library_tracks.json"))), now_(now ? std::move(now) : Clock(systemNow)),
      maxListed_(MediaSource::maxListedItems) {
    settings_->onChange({QStringLiteral("servers")}, [self = QPointer<StemCoverage>(this)] {
        if (self)
            self->sectionChanged();
    });
    stems_->addIndexListener([self = QPointer<StemCoverage>(this)] {
        if (self)
            self->recompute();
    });
    // From the event loop: nothing is decided or counted inside the constructor.
    QMetaObject::invokeMethod(
        this, [this] { load(); }, Qt::QueuedConnection);
}

StemCoverage::~StemCoverage() {
    stop_->store(true);
    for (QFuture<Counts> &f : running_)
        f.waitForFinished();
}

std::optional<Coverage> StemCoverage::albumCoverage(const QString &key) const {
    const auto it = albums_.constFind(key);
    return it == albums_.cend() ? std::nullopt : std::optional<Coverage>(*it);
}

std::optional<Coverage> StemCoverage::artistCoverage(const QString &key) const {
    const auto it = artists_.constFind(key);
    return it == artists_.cend() ? std::nullopt : std::optional<Coverage>(*it);
}

QVariant StemCoverage::album(const QString &key) const { return toVariant(albumCoverage(key)); }
QVariant StemCoverage::artist(const QString &key) const { return toVariant(artistCoverage(key)); }

QString StemCoverage::libraryKey() const { return ServerList::libraryKey(*settings_); }

QCoro::Task<> StemCoverage::load() {
    QPointer<StemCoverage> self(this);
    // A whole library's listing takes a while to read and decode: a pool thread does it.
    QFuture<std::shared_ptr<const Listing>> reading = QtConcurrent::run([path = file_] {
        const std::optional<QByteArray> bytes = StoreFile::read(path, maxFileBytes, QStringLiteral("coverage"));
        std::optional<Listing> l = bytes ? Listing::decode(*bytes) : std::nullopt;
        return l ? std::make_shared<const Listing>(std::move(*l)) : std::shared_ptr<const Listing>();
    });
    std::shared_ptr<const Listing> stored = co_await reading;
    if (!self)
        co_return;
    listing_ = std::move(stored); // nothing refreshes before this point
    loaded_ = true;
    emit loadedChanged();
    sectionChanged();
    recompute();
}

void StemCoverage::sectionChanged() {
    if (!loaded_)
        return; // the end of the load decides
    const QString key = libraryKey();
    if (key.isEmpty())
        return;
    if (listing_ && listing_->section == key && now_() - listing_->at <= maxAgeSeconds)
        return;
    refresh();
}

QCoro::Task<> StemCoverage::refresh() {
    // The owner may go while this waits for the lock.
    auto body = [self = QPointer<StemCoverage>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->refreshBody();
    };
    co_await lock_.run(body);
}

QCoro::Task<> StemCoverage::refreshBody() {
    QPointer<StemCoverage> self(this);
    const QString key = libraryKey();
    if (key.isEmpty() || plex_->all().isEmpty())
        co_return;
    auto listing = std::make_shared<Listing>();
    listing->section = key;
    // The walk ends on the total, on a page that brings nothing new, or fails at the bound: a server
    // claiming an endless total must not take memory without end.
    ListingPager pager(maxListed_, QString());
    try {
        for (bool more = true; more;) {
            TracksPage page = co_await plex_->tracksPage(pager.next(), pageSize, QStringLiteral("titleSort"));
            if (!self) {
                ListingPager::release(std::move(listing->tracks));
                co_return;
            }
            more = pager.took(page.tracks.size(), page.total, ListingPager::signature(page.tracks, &Track::ratingKey));
            if (!pager.fresh())
                continue;
            // The songs are slimmed, the listing grown and the page freed on the pool: growing a million
            // songs' list touches fresh memory page by page, and the GUI thread would wait on every fault.
            // Nothing else holds the listing until the walk ends.
            QCoro::Task<bool> adding = onPool([listing, tracks = std::move(page.tracks)]() mutable {
                for (const Track &t : tracks)
                    listing->tracks.push_back(Slim::of(t));
                tracks = {};
                return true;
            });
            co_await std::move(adding);
            if (!self) {
                ListingPager::release(std::move(listing->tracks));
                co_return;
            }
        }
    } catch (const std::exception &) {
        // The old listing stays; the next change of the server list tries again.
        ListingPager::release(std::move(listing->tracks));
        co_return;
    }
    listing->at = now_();
    // Encoding and writing a whole library's listing is the pool's work; a failure only costs the file.
    QFuture<void> writing = QtConcurrent::run([listing, path = file_] { AtomicFile::write(path, listing->encode()); });
    co_await writing;
    if (!self)
        co_return;
    // The listing replaced may be a whole library's: it is freed on the pool.
    freeOnPool(std::exchange(listing_, std::move(listing)));
    recompute();
}

void StemCoverage::recompute() {
    if (!loaded_ || !listing_ || listing_->section != libraryKey())
        return; // a listing of other libraries is never counted; the old counts stay
    const std::shared_ptr<StemIndex> index = stems_->index();
    if (!index || index->entries().isEmpty())
        return;
    count(listing_);
}

StemCoverage::Counts StemCoverage::tally(const Listing &listing, const std::function<bool(const Track &)> &has,
                                         const std::atomic<bool> &stop) {
    Counts c;
    Track t; // matched by file path and duration only: no stem key, nothing else
    for (const Slim &s : listing.tracks) {
        if (stop.load(std::memory_order_relaxed))
            break;
        if (!s.al && !s.ar)
            continue;
        t.ratingKey = s.k;
        t.partFile = s.f;
        t.durationMs = s.d;
        const int found = has(t) ? 1 : 0;
        if (s.al) {
            Coverage &a = c.albums[*s.al];
            ++a.total;
            a.withStems += found;
        }
        if (s.ar) {
            Coverage &a = c.artists[*s.ar];
            ++a.total;
            a.withStems += found;
        }
    }
    return c;
}

QCoro::Task<> StemCoverage::count(std::shared_ptr<const Listing> listing) {
    QPointer<StemCoverage> self(this);
    const qint64 number = ++started_;
    running_.removeIf([](const QFuture<Counts> &f) { return f.isFinished(); });
    // The stem server's find may be called from any thread; the destructor stops and waits for this.
    QFuture<Counts> counting =
        QtConcurrent::run([listing = std::move(listing), stems = stems_, stop = stop_, hook = beforeCount, number] {
            if (hook)
                hook(number);
            return tally(
                *listing, [stems](const Track &t) { return stems->find(t).has_value(); }, *stop);
        });
    running_.push_back(counting);
    // The future's watcher hands the result back to this thread through a queued signal.
    Counts counts = co_await counting;
    if (!self || stop_->load())
        co_return;
    ++returned_;
    publish(number, std::move(counts));
}

void StemCoverage::publish(qint64 number, Counts counts) {
    // Counts finish in any order: one older than the last published would show an older listing or index.
    if (number <= published_)
        return;
    published_ = number;
    if (counts.albums != albums_ || counts.artists != artists_) {
        albums_ = std::move(counts.albums);
        artists_ = std::move(counts.artists);
        ++revision_;
        emit revisionChanged();
    }
    if (!ready_) {
        ready_ = true;
        emit readyChanged();
    }
}
