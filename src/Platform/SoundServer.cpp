#include "Platform/SoundServer.h"
#include "Core/Log.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
// Plain strings cross the threads: nothing implicitly shared is handed from the server thread.
struct RawSink {
    std::string name, description, port, portDescription;
    bool operator==(const RawSink &) const = default;
};

// Streams of this process the server asked to hold still, and the SoundServers to tell.
std::mutex registryLock;
int corkRequests = 0;
std::vector<SoundServer *> &registry() {
    static auto *all = new std::vector<SoundServer *>;
    return *all;
}

void emitChanged(SoundServer *owner) {
    QMetaObject::invokeMethod(
        owner,
        [o = QPointer<SoundServer>(owner)] {
            if (o)
                emit o->changed();
        },
        Qt::QueuedConnection);
}
} // namespace

struct SoundServer::Impl {
    SoundServer *owner = nullptr;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *ctx = nullptr;
    std::string server; // empty: the session's own

    // Server thread (or under the loop's lock): a server that answered once is asked again after it goes.
    bool everReady = false;
    bool stopping = false;
    pa_time_event *retry = nullptr;

    // Written on the server thread, read anywhere under `lock`.
    mutable std::mutex lock;
    bool ready = false;
    bool done = false; // the first snapshot arrived, or the connection failed
    std::string defaultSink;
    std::vector<RawSink> sinks;
    bool corked = false;

    // Server thread only: the refresh being gathered.
    bool refreshing = false;
    bool again = false;
    std::string pendingDefault;
    std::vector<RawSink> pendingSinks;
    bool pendingCorked = false;

    bool connect();
    void scheduleRetry();
    void refresh();
    void finishRefresh();
    void settle(bool connected);

    static void onRetry(pa_mainloop_api *api, pa_time_event *e, const struct timeval *, void *self);
    static void onState(pa_context *c, void *self);
    static void onEvent(pa_context *, pa_subscription_event_type_t, uint32_t, void *self);
    static void onServerInfo(pa_context *, const pa_server_info *info, void *self);
    static void onSink(pa_context *, const pa_sink_info *info, int eol, void *self);
    static void onSinkInput(pa_context *, const pa_sink_input_info *info, int eol, void *self);
};

void SoundServer::Impl::settle(bool connected) {
    {
        std::lock_guard g(lock);
        ready = connected;
        done = true;
    }
}

void SoundServer::Impl::onState(pa_context *c, void *self) {
    auto *d = static_cast<Impl *>(self);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        d->everReady = true;
        pa_context_set_subscribe_callback(c, &Impl::onEvent, d);
        if (pa_operation *op =
                pa_context_subscribe(c,
                                     pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER |
                                                            PA_SUBSCRIPTION_MASK_SINK_INPUT),
                                     nullptr, nullptr))
            pa_operation_unref(op);
        d->refresh();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        const bool wasReady = [&] {
            std::lock_guard g(d->lock);
            return d->ready;
        }();
        d->settle(false);
        if (wasReady) // the server went away: no outputs any more
            emitChanged(d->owner);
        if (d->everReady) // restarted servers come back on the same socket
            d->scheduleRetry();
        break;
    }
    default:
        break;
    }
}

void SoundServer::Impl::onEvent(pa_context *, pa_subscription_event_type_t, uint32_t, void *self) {
    static_cast<Impl *>(self)->refresh();
}

bool SoundServer::Impl::connect() {
    if (ctx) {
        pa_context_set_state_callback(ctx, nullptr, nullptr);
        pa_context_set_subscribe_callback(ctx, nullptr, nullptr);
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
    }
    refreshing = again = false; // a gathering cut short by the loss never finishes
    ctx = pa_context_new(pa_threaded_mainloop_get_api(loop), "Quavora");
    if (!ctx)
        return false;
    pa_context_set_state_callback(ctx, &Impl::onState, this);
    return pa_context_connect(ctx, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

void SoundServer::Impl::scheduleRetry() {
    if (stopping || retry)
        return;
    timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, 300 * PA_USEC_PER_MSEC);
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(loop);
    retry = api->time_new(api, &when, &Impl::onRetry, this);
}

void SoundServer::Impl::onRetry(pa_mainloop_api *api, pa_time_event *e, const struct timeval *, void *self) {
    auto *d = static_cast<Impl *>(self);
    api->time_free(e);
    d->retry = nullptr;
    if (d->stopping)
        return;
    // A server still away fails the new context at once, which asks again.
    if (!d->connect())
        d->scheduleRetry();
}

void SoundServer::Impl::refresh() {
    if (refreshing) { // one gathering at a time; run once more after it
        again = true;
        return;
    }
    refreshing = true;
    again = false;
    pendingDefault.clear();
    pendingSinks.clear();
    pendingCorked = false;
    if (pa_operation *op = pa_context_get_server_info(ctx, &Impl::onServerInfo, this))
        pa_operation_unref(op);
    else
        refreshing = false;
}

void SoundServer::Impl::onServerInfo(pa_context *c, const pa_server_info *info, void *self) {
    auto *d = static_cast<Impl *>(self);
    if (info && info->default_sink_name)
        d->pendingDefault = info->default_sink_name;
    if (pa_operation *op = pa_context_get_sink_info_list(c, &Impl::onSink, d))
        pa_operation_unref(op);
    else
        d->finishRefresh();
}

void SoundServer::Impl::onSink(pa_context *c, const pa_sink_info *info, int eol, void *self) {
    auto *d = static_cast<Impl *>(self);
    if (eol == 0 && info) {
        RawSink sink{info->name, info->description ? info->description : info->name, {}, {}};
        if (info->active_port) { // a jack's headphones and speakers are ports of one sink
            sink.port = info->active_port->name ? info->active_port->name : "";
            sink.portDescription = info->active_port->description ? info->active_port->description : "";
        }
        d->pendingSinks.push_back(std::move(sink));
        return;
    }
    if (pa_operation *op = pa_context_get_sink_input_info_list(c, &Impl::onSinkInput, d))
        pa_operation_unref(op);
    else
        d->finishRefresh();
}

void SoundServer::Impl::onSinkInput(pa_context *, const pa_sink_input_info *info, int eol, void *self) {
    auto *d = static_cast<Impl *>(self);
    if (eol == 0 && info) {
        // A call under way: another program's stream of the role "phone" that plays. A mute of our own
        // stream is the listener's choice in a volume mixer and holds nothing.
        const char *pid = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
        const char *role = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_MEDIA_ROLE) : nullptr;
        const bool ours = pid && std::to_string(::getpid()) == pid;
        if (!ours && role && std::string_view(role) == "phone" && !info->corked)
            d->pendingCorked = true;
        return;
    }
    d->finishRefresh();
}

void SoundServer::Impl::finishRefresh() {
    bool changedNow = false;
    {
        std::lock_guard g(lock);
        changedNow = !ready || defaultSink != pendingDefault || sinks != pendingSinks || corked != pendingCorked;
        defaultSink = pendingDefault;
        sinks = pendingSinks;
        corked = pendingCorked;
        ready = true;
        done = true;
    }
    refreshing = false;
    if (changedNow) // server thread -> GUI thread
        emitChanged(owner);
    if (again)
        refresh();
}

SoundServer::SoundServer(const QByteArray &server, int waitMs, QObject *parent) : QObject(parent), d(new Impl) {
    d->owner = this;
    {
        std::lock_guard g(registryLock);
        registry().push_back(this);
    }
    d->loop = pa_threaded_mainloop_new();
    if (!d->loop) {
        d->done = true;
        return;
    }
    d->server = server.toStdString();
    pa_threaded_mainloop_lock(d->loop);
    const bool started = d->connect() && pa_threaded_mainloop_start(d->loop) >= 0;
    pa_threaded_mainloop_unlock(d->loop);
    if (!started) {
        d->done = true;
        return;
    }
    // Short polls rather than a timed condition wait, whose re-locking ThreadSanitizer (GCC 12) cannot see;
    // a local server answers within a few milliseconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        {
            std::lock_guard g(d->lock);
            if (d->done || std::chrono::steady_clock::now() >= until)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!connected())
        Log::i(QStringLiteral("audio"), QStringLiteral("no sound server answered; outputs come from Qt"));
}

SoundServer::~SoundServer() {
    {
        std::lock_guard g(registryLock);
        auto &all = registry();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    if (!d->loop)
        return;
    pa_threaded_mainloop_lock(d->loop);
    d->stopping = true;
    if (d->retry) {
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(d->loop);
        api->time_free(d->retry);
        d->retry = nullptr;
    }
    if (d->ctx) {
        pa_context_set_state_callback(d->ctx, nullptr, nullptr);
        pa_context_set_subscribe_callback(d->ctx, nullptr, nullptr);
        pa_context_disconnect(d->ctx);
        pa_context_unref(d->ctx);
    }
    pa_threaded_mainloop_unlock(d->loop);
    pa_threaded_mainloop_stop(d->loop);
    pa_threaded_mainloop_free(d->loop);
}

bool SoundServer::connected() const {
    std::lock_guard g(d->lock);
    return d->ready;
}

QByteArray SoundServer::defaultSink() const {
    std::lock_guard g(d->lock);
    return QByteArray::fromStdString(d->defaultSink);
}

QList<SoundServer::Sink> SoundServer::sinks() const {
    std::lock_guard g(d->lock);
    QList<Sink> out;
    for (const RawSink &s : d->sinks)
        out << Sink{QByteArray::fromStdString(s.name), QString::fromStdString(s.description),
                    QByteArray::fromStdString(s.port), QString::fromStdString(s.portDescription)};
    return out;
}

bool SoundServer::corked() const {
    {
        std::lock_guard g(registryLock);
        if (corkRequests > 0)
            return true;
    }
    std::lock_guard g(d->lock);
    return d->ready && d->corked;
}

void SoundServer::noteCorkRequest(bool on) {
    std::lock_guard g(registryLock);
    const bool before = corkRequests > 0;
    corkRequests = std::max(0, corkRequests + (on ? 1 : -1));
    if ((corkRequests > 0) != before)
        for (SoundServer *s : registry())
            emitChanged(s);
}

void SoundServer::nameStreams() {
    // libpulse reads these when a connection to the server is made: every stream of this process carries
    // them. The name overrides the one Qt gives its connection.
    const auto set = [](const char *name, const char *value) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, value);
    };
    set("PULSE_PROP_media.role", "music");
    set("PULSE_PROP_OVERRIDE_application.name", "Quavora");
    set("PULSE_PROP_application.icon_name", "quavora");
    set("PULSE_PROP_application.id", "org.quavora.Quavora");
}

bool SoundServer::setDefaultSink(const QByteArray &name) {
    if (!d->loop || !d->ctx || !connected() || name.isEmpty())
        return false;
    pa_threaded_mainloop_lock(d->loop);
    pa_operation *op = pa_context_set_default_sink(d->ctx, name.constData(), nullptr, nullptr);
    if (op)
        pa_operation_unref(op);
    pa_threaded_mainloop_unlock(d->loop);
    return op != nullptr;
}
