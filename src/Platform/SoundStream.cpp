#include "Platform/SoundStream.h"

#include "Core/Log.h"
#include "Core/Uptime.h"
#include "Platform/Realtime.h"
#include "Platform/SoundServer.h"
#include "Platform/StreamBuffer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <string>

namespace {
constexpr int kConnectMs = 3000;
constexpr int kBrokerMs = 500;
constexpr size_t kFrameBytes = 2 * sizeof(float);
// A late write and the server's note of the underrun it came too late for arrive this close together.
constexpr qint64 kLateNoteNanos = 200'000'000;

pa_buffer_attr attrFor(int ms, int rate) {
    pa_buffer_attr a;
    a.maxlength = uint32_t(-1);
    a.tlength = uint32_t(qint64(rate) * ms / 1000) * uint32_t(kFrameBytes);
    a.prebuf = uint32_t(-1);
    // Asked for in small blocks: all of a block is taken from the mixer's ring at once, and what a mix change
    // leaves the ring must cover one (the server's own choice for 150 ms was 70 ms).
    a.minreq = uint32_t(qint64(rate) * std::clamp(ms / 6, 5, 25) / 1000) * uint32_t(kFrameBytes);
    a.fragsize = uint32_t(-1);
    return a;
}
} // namespace

struct SoundStream::Impl {
    SoundStream *owner = nullptr;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *ctx = nullptr;
    pa_stream *stream = nullptr;
    std::string server; // empty: the session's own
    Render render;
    int rate = 0;
    std::function<qint64()> clock; // for the buffer's clean runs
    StreamBuffer buffer{kStartMs, kMaxMs};
    // Loop thread (or under the loop's lock).
    qint64 gapSince = 0;  // when the server ran out of our audio; 0 while it plays
    qint64 runsOutAt = 0; // when what the server holds of ours ends, as of the last write (uptime)
    qint64 ranOutAt = 0;  // when it ran out before a late write (uptime), and when that write found it
    qint64 ranOutFound = 0;
    bool corkRequested = false; // the server asked this stream to hold still

    // Waits on the loop's lock until `done` holds or `ms` pass; true when it holds. Under the lock.
    template <class F>
    bool waitUntil(F done, int ms) {
        struct Expiry {
            pa_threaded_mainloop *loop;
            bool expired = false;
        } expiry{loop};
        timeval when;
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(ms) * PA_USEC_PER_MSEC);
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(loop);
        pa_time_event *e = api->time_new(
            api, &when,
            [](pa_mainloop_api *, pa_time_event *, const timeval *, void *u) {
                auto *x = static_cast<Expiry *>(u);
                x->expired = true;
                pa_threaded_mainloop_signal(x->loop, 0);
            },
            &expiry);
        while (!done() && !expiry.expired)
            pa_threaded_mainloop_wait(loop);
        api->time_free(e);
        return done();
    }

    bool contextReady() const { return ctx && pa_context_get_state(ctx) == PA_CONTEXT_READY; }
    bool streamReady() const { return stream && pa_stream_get_state(stream) == PA_STREAM_READY; }
    QString lastError() const {
        return ctx ? QString::fromUtf8(pa_strerror(pa_context_errno(ctx))) : QStringLiteral("no connection");
    }

    bool connect();
    void dropContext();
    void dropStream();
    void write(size_t bytes);
    // Asks the server for the buffer's size now; `why` is for the log.
    void resize(const char *why);
    void setCorkRequest(bool on);
    void checkHold();

    static void onContextState(pa_context *c, void *self);
    static void onStreamState(pa_stream *s, void *self);
    static void onWrite(pa_stream *s, size_t bytes, void *self);
    static void onUnderflow(pa_stream *s, void *self);
    static void onStarted(pa_stream *s, void *self);
    static void onEvent(pa_stream *s, const char *name, pa_proplist *, void *self);
    static void onSubscription(pa_context *, pa_subscription_event_type_t type, uint32_t index, void *self);
    static void onOwnInput(pa_context *, const pa_sink_input_info *info, int eol, void *self);
};

void SoundStream::Impl::onContextState(pa_context *c, void *self) {
    auto *d = static_cast<Impl *>(self);
    const pa_context_state_t st = pa_context_get_state(c);
    if (c == d->ctx && (st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED))
        d->owner->failed_.store(true, std::memory_order_release);
    pa_threaded_mainloop_signal(d->loop, 0);
}

void SoundStream::Impl::onStreamState(pa_stream *s, void *self) {
    auto *d = static_cast<Impl *>(self);
    const pa_stream_state_t st = pa_stream_get_state(s);
    if (s == d->stream && (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED)) {
        d->owner->failed_.store(true, std::memory_order_release);
        d->owner->playing_.store(false, std::memory_order_release);
    }
    pa_threaded_mainloop_signal(d->loop, 0);
}

void SoundStream::Impl::onWrite(pa_stream *s, size_t bytes, void *self) {
    auto *d = static_cast<Impl *>(self);
    // Corked, the server keeps what it has; play() hands it the rest just before it uncorks.
    if (s == d->stream && d->owner->playing())
        d->write(bytes);
}

void SoundStream::Impl::write(size_t bytes) {
    while (bytes >= kFrameBytes) {
        void *data = nullptr;
        size_t n = bytes;
        if (pa_stream_begin_write(stream, &data, &n) < 0 || !data)
            return;
        n = std::min(n, bytes);
        n -= n % kFrameBytes;
        if (n == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        pa_usec_t usec = 0;
        int negative = 0;
        qint64 latency = 0; // nothing timed yet: an empty buffer
        if (pa_stream_get_latency(stream, &usec, &negative) == 0)
            latency = negative ? 0 : qint64(usec) * 1000;
        const qint64 frames = qint64(n / kFrameBytes);
        // After this write the server holds what it held plus these frames.
        const qint64 held = latency + frames * 1'000'000'000 / rate;
        owner->latency_.store(held, std::memory_order_relaxed);
        const qint64 now = uptimeNanos();
        if (runsOutAt > 0 && runsOutAt < now) {
            // Too late: the server has been out of our audio since then (its own note may follow).
            ranOutAt = runsOutAt;
            ranOutFound = now;
        }
        runsOutAt = now + held;
        render(static_cast<float *>(data), frames, now, latency);
        if (pa_stream_write(stream, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= n;
    }
    if (buffer.played(clock()))
        resize("The sound server has played cleanly for a while: its buffer shrinks to %1 ms");
}

void SoundStream::Impl::resize(const char *why) {
    const int ms = buffer.ms();
    owner->bufferMs_.store(ms, std::memory_order_relaxed);
    const pa_buffer_attr a = attrFor(ms, rate);
    if (pa_operation *op = pa_stream_set_buffer_attr(stream, &a, nullptr, nullptr))
        pa_operation_unref(op);
    Log::i(QStringLiteral("audio"), QString::fromLatin1(why).arg(ms));
}

void SoundStream::Impl::onUnderflow(pa_stream *s, void *self) {
    auto *d = static_cast<Impl *>(self);
    if (s != d->stream || !d->owner->playing())
        return;
    d->owner->underruns_.fetch_add(1, std::memory_order_relaxed);
    // The silence began when what the server held ran out, which may be long before this note: when this
    // process (or the whole machine) was held still, the late write, the note and the restart come together.
    const qint64 now = uptimeNanos();
    if (d->gapSince == 0) {
        const bool found = d->ranOutFound > 0 && now - d->ranOutFound < kLateNoteNanos;
        d->gapSince = found ? d->ranOutAt : (d->runsOutAt > 0 ? std::min(now, d->runsOutAt) : now);
    }
    d->ranOutFound = 0;
    // As a sound server does for its own device: a buffer that ran dry grows, up to a bound.
    if (d->buffer.underrun(d->clock()))
        d->resize("The sound server ran out of audio: its buffer grows to %1 ms");
}

void SoundStream::Impl::onStarted(pa_stream *s, void *self) {
    auto *d = static_cast<Impl *>(self);
    if (s != d->stream || d->gapSince == 0)
        return;
    const qint64 gap = uptimeNanos() - d->gapSince;
    d->gapSince = 0;
    if (gap > d->owner->longestGap_.load(std::memory_order_relaxed))
        d->owner->longestGap_.store(gap, std::memory_order_relaxed);
}

void SoundStream::Impl::onEvent(pa_stream *s, const char *name, pa_proplist *, void *self) {
    auto *d = static_cast<Impl *>(self);
    if (s != d->stream || !name)
        return;
    // A role policy (a call starting) asks the music to hold still, and to go on after.
    if (std::strcmp(name, PA_STREAM_EVENT_REQUEST_CORK) == 0) {
        d->setCorkRequest(true);
        d->checkHold();
    } else if (std::strcmp(name, PA_STREAM_EVENT_REQUEST_UNCORK) == 0)
        d->setCorkRequest(false);
}

void SoundStream::Impl::setCorkRequest(bool on) {
    if (corkRequested == on)
        return;
    corkRequested = on;
    SoundServer::noteCorkRequest(on);
}

// A role policy mutes the stream it asks to cork and unmutes it when it lets go, but it says "uncork" only
// to a stream that is corked by then: a call that ends before our pause reaches the server would hold the
// music for good. So the hold also ends when the server unmutes us.
void SoundStream::Impl::checkHold() {
    if (!corkRequested || !streamReady() || !contextReady())
        return;
    const uint32_t index = pa_stream_get_index(stream);
    if (index == PA_INVALID_INDEX)
        return;
    if (pa_operation *op = pa_context_get_sink_input_info(ctx, index, &Impl::onOwnInput, this))
        pa_operation_unref(op);
}

void SoundStream::Impl::onSubscription(pa_context *, pa_subscription_event_type_t type, uint32_t index, void *self) {
    auto *d = static_cast<Impl *>(self);
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE && d->streamReady() &&
        index == pa_stream_get_index(d->stream))
        d->checkHold();
}

void SoundStream::Impl::onOwnInput(pa_context *, const pa_sink_input_info *info, int eol, void *self) {
    auto *d = static_cast<Impl *>(self);
    if (eol || !info || !d->streamReady() || info->index != pa_stream_get_index(d->stream))
        return;
    if (!info->mute)
        d->setCorkRequest(false);
}

bool SoundStream::Impl::connect() {
    dropContext();
    ctx = pa_context_new(pa_threaded_mainloop_get_api(loop), "Quavora");
    if (!ctx)
        return false;
    pa_context_set_state_callback(ctx, &Impl::onContextState, this);
    if (pa_context_connect(ctx, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    waitUntil(
        [this] {
            const pa_context_state_t st = pa_context_get_state(ctx);
            return st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st);
        },
        kConnectMs);
    if (!contextReady())
        return false;
    pa_context_set_subscribe_callback(ctx, &Impl::onSubscription, this);
    if (pa_operation *op = pa_context_subscribe(ctx, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
        pa_operation_unref(op);
    return true;
}

void SoundStream::Impl::dropStream() {
    if (!stream)
        return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_started_callback(stream, nullptr, nullptr);
    pa_stream_set_event_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_READY || pa_stream_get_state(stream) == PA_STREAM_CREATING)
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
    gapSince = runsOutAt = ranOutFound = 0;
    setCorkRequest(false);
}

void SoundStream::Impl::dropContext() {
    dropStream();
    if (!ctx)
        return;
    pa_context_set_state_callback(ctx, nullptr, nullptr);
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
    ctx = nullptr;
}

SoundStream::SoundStream(const QByteArray &server, std::function<qint64()> clock) : d(new Impl) {
    d->owner = this;
    d->server = server.toStdString();
    d->clock = clock ? std::move(clock) : std::function<qint64()>(&uptimeNanos);
    d->loop = pa_threaded_mainloop_new();
    if (!d->loop)
        return;
    pa_threaded_mainloop_set_name(d->loop, "audio-out");
    if (pa_threaded_mainloop_start(d->loop) < 0) {
        pa_threaded_mainloop_free(d->loop);
        d->loop = nullptr;
        return;
    }
    // The priority is asked for on the stream's thread itself, before any audio flows. The answer is shared
    // by both threads, so that neither outlives it.
    struct Answer {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false, granted = false;
    };
    auto answer = std::make_shared<Answer>();
    pa_threaded_mainloop_lock(d->loop);
    pa_threaded_mainloop_once_unlocked(
        d->loop,
        [](pa_threaded_mainloop *, void *u) {
            const std::unique_ptr<std::shared_ptr<Answer>> held(static_cast<std::shared_ptr<Answer> *>(u));
            const bool rt = Realtime::request(kBrokerMs);
            if (!rt)
                Realtime::raiseNice(kBrokerMs);
            Answer &a = **held;
            std::lock_guard g(a.lock);
            a.granted = rt;
            a.done = true;
            a.cv.notify_all();
        },
        new std::shared_ptr<Answer>(answer));
    pa_threaded_mainloop_unlock(d->loop);
    std::unique_lock g(answer->lock);
    answer->cv.wait(g, [&] { return answer->done; });
    realtime_ = answer->granted;
}

SoundStream::~SoundStream() {
    if (!d->loop)
        return;
    pa_threaded_mainloop_lock(d->loop);
    d->dropContext();
    pa_threaded_mainloop_unlock(d->loop);
    pa_threaded_mainloop_stop(d->loop);
    pa_threaded_mainloop_free(d->loop);
}

bool SoundStream::serverHasOutput(const QByteArray &server) {
    pa_mainloop *ml = pa_mainloop_new();
    if (!ml)
        return false;
    pa_context *c = pa_context_new(pa_mainloop_get_api(ml), "Quavora");
    bool answered = false, output = false;
    if (c &&
        pa_context_connect(c, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectMs);
        const auto run = [&](auto done) {
            while (!done()) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
                if (left.count() <= 0 || pa_mainloop_prepare(ml, int(left.count())) < 0 || pa_mainloop_poll(ml) < 0 ||
                    pa_mainloop_dispatch(ml) < 0)
                    return false;
            }
            return true;
        };
        const bool ready = run([&] {
            const pa_context_state_t st = pa_context_get_state(c);
            return st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st);
        });
        if (ready && pa_context_get_state(c) == PA_CONTEXT_READY) {
            struct Ask {
                bool done = false, output = false;
            } ask;
            if (pa_operation *op = pa_context_get_server_info(
                    c,
                    [](pa_context *, const pa_server_info *info, void *u) {
                        auto *a = static_cast<Ask *>(u);
                        a->output = info && info->default_sink_name && *info->default_sink_name;
                        a->done = true;
                    },
                    &ask)) {
                answered = run([&] { return ask.done; });
                output = ask.output;
                pa_operation_unref(op);
            }
        }
        pa_context_disconnect(c);
    }
    if (c)
        pa_context_unref(c);
    pa_mainloop_free(ml);
    return answered && output;
}

bool SoundStream::open(int rate, Render render, QString *why) {
    close();
    const auto fail = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!d->loop)
        return fail(QStringLiteral("no sound server thread"));
    if (rate < 1 || rate > 768000)
        return fail(QStringLiteral("no output for %1 Hz").arg(rate));
    pa_threaded_mainloop_lock(d->loop);
    struct Unlock {
        pa_threaded_mainloop *l;
        ~Unlock() { pa_threaded_mainloop_unlock(l); }
    } unlock{d->loop};
    // A connection that failed (the server went away) is made anew.
    if (!d->contextReady() && !d->connect())
        return fail(QStringLiteral("the sound server does not answer (%1)").arg(d->lastError()));
    failed_.store(false, std::memory_order_release);
    d->rate = rate;
    d->render = std::move(render);
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, uint32_t(rate), 2};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    pa_proplist *props = pa_proplist_new();
    // The role lets the server's policies treat it as music (a call corks it); the environment may say more.
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Music");
    d->stream = pa_stream_new_with_proplist(d->ctx, "Music", &format, &map, props);
    pa_proplist_free(props);
    if (!d->stream)
        return fail(d->lastError());
    pa_stream_set_state_callback(d->stream, &Impl::onStreamState, d.get());
    pa_stream_set_write_callback(d->stream, &Impl::onWrite, d.get());
    pa_stream_set_underflow_callback(d->stream, &Impl::onUnderflow, d.get());
    pa_stream_set_started_callback(d->stream, &Impl::onStarted, d.get());
    pa_stream_set_event_callback(d->stream, &Impl::onEvent, d.get());
    const int ms = realtime_ ? kStartMs : kStartUnscheduledMs;
    d->buffer = StreamBuffer(ms, kMaxMs);
    bufferMs_.store(ms, std::memory_order_relaxed);
    latency_.store(qint64(ms) * 1'000'000, std::memory_order_relaxed);
    const pa_buffer_attr attr = attrFor(ms, rate);
    // The buffer asked for is the whole latency: the server sizes its device's share to it.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                         PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(d->stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        const QString reason = d->lastError();
        d->dropStream();
        return fail(reason);
    }
    const bool ready = d->waitUntil(
        [this] {
            const pa_stream_state_t st = pa_stream_get_state(d->stream);
            return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
        },
        kConnectMs);
    if (!ready || !d->streamReady()) {
        const QString reason = d->lastError();
        d->dropStream();
        return fail(reason);
    }
    return true;
}

void SoundStream::close() {
    if (!d->loop)
        return;
    pa_threaded_mainloop_lock(d->loop);
    playing_.store(false, std::memory_order_release);
    d->dropStream();
    d->render = nullptr;
    pa_threaded_mainloop_unlock(d->loop);
}

bool SoundStream::isOpen() const {
    if (!d->loop)
        return false;
    pa_threaded_mainloop_lock(d->loop);
    const bool open = d->stream != nullptr;
    pa_threaded_mainloop_unlock(d->loop);
    return open;
}

bool SoundStream::play(QString *why) {
    if (!d->loop)
        return false;
    pa_threaded_mainloop_lock(d->loop);
    const bool ok = d->streamReady() && d->contextReady() && !failed();
    if (ok) {
        // The listener plays through a hold: a policy that let go while the stream was still playing sends
        // no word of it, and the next call must be heard as one.
        d->setCorkRequest(false);
        playing_.store(true, std::memory_order_release);
        // What the server asked for while corked, then the sound.
        const size_t room = pa_stream_writable_size(d->stream);
        if (room != size_t(-1) && room > 0)
            d->write(room);
        if (pa_operation *op = pa_stream_cork(d->stream, 0, nullptr, nullptr))
            pa_operation_unref(op);
    } else if (why) {
        *why = d->stream ? d->lastError() : QStringLiteral("no stream is open");
    }
    pa_threaded_mainloop_unlock(d->loop);
    return ok;
}

void SoundStream::pause() {
    if (!d->loop)
        return;
    pa_threaded_mainloop_lock(d->loop);
    playing_.store(false, std::memory_order_release);
    if (d->streamReady())
        if (pa_operation *op = pa_stream_cork(d->stream, 1, nullptr, nullptr))
            pa_operation_unref(op);
    d->gapSince = d->runsOutAt = d->ranOutFound = 0; // a pause is no gap
    d->buffer.paused(d->clock());
    pa_threaded_mainloop_unlock(d->loop);
}

void SoundStream::drop() {
    if (!d->loop)
        return;
    pa_threaded_mainloop_lock(d->loop);
    if (d->streamReady())
        if (pa_operation *op = pa_stream_flush(d->stream, nullptr, nullptr))
            pa_operation_unref(op);
    pa_threaded_mainloop_unlock(d->loop);
}

void SoundStream::followDefault() {
    if (!d->loop)
        return;
    pa_threaded_mainloop_lock(d->loop);
    if (d->streamReady() && d->contextReady()) {
        if (pa_operation *op = pa_context_get_server_info(
                d->ctx,
                [](pa_context *c, const pa_server_info *info, void *self) {
                    auto *d = static_cast<Impl *>(self);
                    if (!info || !info->default_sink_name || !d->streamReady())
                        return;
                    const char *now = pa_stream_get_device_name(d->stream);
                    if (now && std::strcmp(now, info->default_sink_name) == 0)
                        return;
                    if (pa_operation *move = pa_context_move_sink_input_by_name(
                            c, pa_stream_get_index(d->stream), info->default_sink_name, nullptr, nullptr))
                        pa_operation_unref(move);
                },
                d.get()))
            pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(d->loop);
}

QByteArray SoundStream::sinkName() const {
    if (!d->loop)
        return {};
    pa_threaded_mainloop_lock(d->loop);
    const char *name = d->streamReady() ? pa_stream_get_device_name(d->stream) : nullptr;
    const QByteArray out = name ? QByteArray(name) : QByteArray();
    pa_threaded_mainloop_unlock(d->loop);
    return out;
}
