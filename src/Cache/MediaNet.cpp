#include "Cache/MediaNet.h"
#include "Cache/MediaTransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

// Receives the wake-ups of the network thread. Posting by method name carries no data through Qt's
// event queue: every closure travels through MediaNet's own mutex.
class MediaNetWorker : public QObject {
    Q_OBJECT
public:
    explicit MediaNetWorker(MediaNet *net) : net_(net) {}
    Q_INVOKABLE void drain() { net_->drain(); }
    Q_INVOKABLE void shutdown() { net_->shutdown(); }

private:
    MediaNet *net_;
};

MediaNet::MediaNet(QNetworkAccessManager *session) {
    thread_.setObjectName(QStringLiteral("media-net"));
    nam_ = session ? session : new QNetworkAccessManager;
    nam_->setParent(nullptr);
    nam_->moveToThread(&thread_);
    worker_ = new MediaNetWorker(this);
    worker_->moveToThread(&thread_);
    thread_.start();
}

MediaNet::~MediaNet() {
    QMetaObject::invokeMethod(worker_, "shutdown", Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    // Pairs with the last unlock of shutdown(): all the network thread did happens before this.
    { std::lock_guard g(mutex_); }
    delete worker_;
}

std::shared_ptr<MediaTransfer> MediaNet::get(QNetworkRequest request, MediaTransfer::Pace pace) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    std::shared_ptr<MediaTransfer> t(new MediaTransfer(this, request, pace));
    // Hand-off to the network thread: the reply is made and read there.
    if (!post([this, t] { t->start(nam_); }))
        t->endWithoutAnswer();
    return t;
}

bool MediaNet::post(std::function<void()> fn) {
    {
        std::lock_guard g(mutex_);
        if (stopped_)
            return false;
        queue_.push_back(std::move(fn));
        if (queue_.size() > 1)
            return true; // a wake-up is already on its way
    }
    QMetaObject::invokeMethod(worker_, "drain", Qt::QueuedConnection);
    return true;
}

void MediaNet::drain() {
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard g(mutex_);
            batch.swap(queue_);
        }
        if (batch.empty())
            return;
        for (auto &fn : batch)
            fn();
    }
}

void MediaNet::shutdown() {
    drain();
    {
        std::lock_guard g(mutex_);
        stopped_ = true;
    }
    drain(); // anything posted just before the stop
    for (QNetworkReply *r : nam_->findChildren<QNetworkReply *>())
        r->abort();
    delete nam_;
    std::lock_guard g(mutex_);
    nam_ = nullptr;
}

#include "MediaNet.moc"
