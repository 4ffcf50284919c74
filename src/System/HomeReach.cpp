/*
 * Finds out whether any configured server answers, by sending a GET to each at once and taking the
 * first status below 500 as yes. reachable() goes through lock_ into pass(), which returns the
 * kept answer while it is fresh, or else awaits a ProbePass, stores the result under stamp_ and
 * publishes it. A network change clears the stored time and asks again after a delay.
 */
#include "System/HomeReach.h"

#include "Core/Connectivity.h"
#include "Core/Delays.h"
#include "Core/Settings.h"
#include "Core/Uptime.h"
#include "Plex/ServerList.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QCoro/QCoroSignal>

namespace {

// One pass of bare GETs, all at once; `done` tells whether any answered below 500. The first answer
// aborts the rest, so a pass at home lasts as long as the fastest server.
class ProbePass : public QObject {
    Q_OBJECT
public:
    ProbePass(QNetworkAccessManager *nam, const QStringList &urls) {
        for (const QString &text : urls) {
            const QUrl url(text, QUrl::StrictMode);
            // Malformed, relative or host-less addresses are left out, so pending_ counts only
            // requests that were sent.
            if (!url.isValid() || url.isRelative() || url.host().isEmpty())
                continue;
            QNetworkRequest request(url);
            request.setTransferTimeout(HomeReach::transferTimeoutMs);
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
            request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
            request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
            QNetworkReply *reply = nam->get(request);
            reply->setParent(this);
            replies_.push_back(reply);
            // The transfer timeout limits how long a reply may stall, so one that trickles could
            // outlast it; this timer limits the whole request. With reply as its context, it dies
            // with the reply.
            QTimer::singleShot(HomeReach::overallTimeoutMs, reply, [reply] { reply->abort(); });
            connect(reply, &QNetworkReply::finished, this, [this, reply] { answered(reply); });
        }
        pending_ = int(replies_.size());
        // With nothing sent, no reply can end the pass. The answer is queued because emitting done
        // inside the constructor would come before the caller listens, and the caller would wait
        // forever.
        if (pending_ == 0)
            QMetaObject::invokeMethod(
                this, [this] { finish(false); }, Qt::QueuedConnection);
    }

signals:
    void done(bool answer);

private:
    // A 401 shows a server is there as well as a 200 does, while a 503 or a failed connection,
    // which has no status, only lowers the count. The last such reply ends the pass with false.
    void answered(QNetworkReply *reply) {
        if (ended_)
            return;
        --pending_;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() > 0 && status.toInt() < 500) {
            finish(true);
            return;
        }
        if (pending_ == 0)
            finish(false);
    }

    void finish(bool answer) {
        // Set before the aborts, because abort() can emit finished at once and answered() would
        // then run again in the middle of this loop.
        ended_ = true;
        for (QNetworkReply *r : replies_)
            if (r->isRunning())
                r->abort();
        emit done(answer);
    }

    std::vector<QNetworkReply *> replies_;
    int pending_ = 0;
    bool ended_ = false;
};

// Cuts slashes at both ends so that a joined path gets a single one: "host/" with "/identity"
// gives "host/identity".
QString trimSlashes(QString text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == u'/')
        ++start;
    qsizetype end = text.size();
    while (end > start && text.at(end - 1) == u'/')
        --end;
    return text.mid(start, end - start);
}

} // namespace

HomeReach::HomeReach(Settings *settings, Connectivity *net, std::function<qint64()> clock, Delays *delays,
                     QObject *parent)
    : QObject(parent), settings_(settings), clock_(clock ? std::move(clock) : std::function<qint64()>(uptimeNanos)),
      delays_(delays ? delays : &Delays::real()), nam_(new QNetworkAccessManager(this)) {
    // Forget the kept answer at once; ask again once the new network has settled.
    net->onChange([p = QPointer<HomeReach>(this)] {
        // The callback is not withdrawn when this object goes, hence the weak pointer and this
        // test.
        if (!p)
            return;
        {
            UnfairGuard g(p->stamp_);
            // Zero makes the freshness test in pass() fail; last_ keeps its old value until a pass
            // ends.
            p->checkedAt_ = 0;
        }
        p->delays_->after(reprobeMs, p, [p] {
            // The pointer is a parameter, not a capture: parameters are copied into the
            // coroutine's frame, while captures would die with the temporary closure.
            [](QPointer<HomeReach> reach) -> QCoro::Task<> {
                if (reach)
                    co_await reach->reachable();
            }(p);
        });
    });
}

HomeReach::~HomeReach() = default;

QStringList HomeReach::probeUrls() const {
    QStringList urls;
    for (const MediaServer &server : ServerList::servers(*settings_))
        urls << trimSlashes(server.url) + (server.kind == MediaServer::Kind::plex
                                               ? QStringLiteral("/identity")
                                               : QStringLiteral("/System/Info/Public"));
    if (!settings_->stemServerOff())
        urls << trimSlashes(settings_->stemUrl()) + QStringLiteral("/api/info");
    return urls;
}

QCoro::Task<bool> HomeReach::reachable() {
    // body stays in this coroutine's frame until run() has finished, so its capture stays valid
    // while pass() is suspended.
    auto body = [this]() -> QCoro::Task<bool> { co_return co_await pass(); };
    co_return co_await lock_.run(body);
}

QCoro::Task<bool> HomeReach::pass() {
    {
        const qint64 now = clock_();
        UnfairGuard g(stamp_);
        // An answer 19 s old is returned as it is; at exactly 20 s a new pass runs.
        if (checkedAt_ != 0 && now - checkedAt_ < keepNanos)
            co_return last_;
    }
    // The guard's scope has ended, so stamp_ is not held across the suspension.
    const bool answer = co_await probe(probeUrls());
    {
        const qint64 now = clock_();
        UnfairGuard g(stamp_);
        last_ = answer;
        // The clock is read again so that the age counts from the answer, not from the start of
        // the probe. A reading of 0 is stored as 1, since 0 means nothing kept.
        checkedAt_ = std::max<qint64>(now, 1);
    }
    publish(answer);
    co_return answer;
}

QCoro::Task<bool> HomeReach::probe(QStringList urls) {
    if (urls.isEmpty())
        co_return false;
    auto *pass = new ProbePass(nam_, urls);
    const bool answer = co_await qCoro(pass, &ProbePass::done);
    // The wait may resume while done is still being emitted, so the pass is deleted later, from
    // the event loop, and its replies go with it.
    pass->deleteLater();
    co_return answer;
}

void HomeReach::publish(bool answer) {
    // home_ starts true, so a first pass that answers true notifies nobody.
    if (answer == home_)
        return;
    home_ = answer;
    emit homeChanged();
    for (const auto &listener : listeners_)
        listener();
}

#include "HomeReach.moc"
