#include "Engine/DeviceAudioOutput.h"

#include "Core/Log.h"
#include "Engine/AudioThread.h"
#include "Engine/DecodeError.h"
#include "Engine/OutputTap.h"
#include "Engine/TapDevice.h"
#include "Platform/SoundServer.h"

#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {
// The sound server refills in 20 ms periods: keep several in hand. Without real-time priority the
// output thread may miss a whole scheduling slice of a loaded machine before it refills: keep more.
constexpr int bufferMs = 100;
constexpr int bufferUnscheduledMs = 250;
constexpr int latencyEveryMs = 250;
constexpr qint64 maxLatencyNanos = 2'000'000'000; // beyond this the server's report is not believed

std::atomic<bool> outputRealtime{false};

class OutputThread : public QThread {
protected:
    void run() override {
        AudioThread::begin(QStringLiteral("audio-out"));
        outputRealtime = AudioThread::requestRealtime();
        exec();
    }
};

// One output thread for the process, never ended. Qt 6.4's PulseAudio layer belongs to the thread that
// opened the first stream and reconnects after a sound-server restart only through that thread's event
// loop: a thread per output would take the reconnection with it when its output went.
struct OutputThreadHome {
    QThread *thread = nullptr;
    QObject *anchor = nullptr; // the target of waited-for calls, so that outputs may delete their own objects
};
// Sinks and devices let go of when their sound server died (see park()): kept here for good, owned by the
// process rather than forgotten. Output thread.
std::vector<QObject *> &parked() {
    static auto *all = new std::vector<QObject *>;
    return *all;
}

const OutputThreadHome &outputThread() {
    static const OutputThreadHome home = [] {
        OutputThreadHome h;
        h.thread = new OutputThread;
        h.thread->start(QThread::TimeCriticalPriority);
        h.anchor = new QObject;
        h.anchor->moveToThread(h.thread);
        return h;
    }();
    return home;
}
} // namespace

DeviceAudioOutput::DeviceAudioOutput() {
    SoundServer::nameStreams(); // the stream's role, name and icon, before Qt's first connection
    thread_ = outputThread().thread;
    context_ = new QObject;
    context_->moveToThread(thread_);
    runOnThread([this] {
        auto *devices = new QMediaDevices(context_);
        QObject::connect(devices, &QMediaDevices::audioOutputsChanged, context_, [this] { defaultDeviceChanged(); });
        latencyTimer_ = new QTimer(context_);
        latencyTimer_->setInterval(latencyEveryMs);
        QObject::connect(latencyTimer_, &QTimer::timeout, context_, [this] { measureLatency(); });
    });
}

DeviceAudioOutput::~DeviceAudioOutput() {
    runOnThread([this] {
        teardown();
        delete context_; // its watcher, its timer and the calls still queued for it go with it
    });
}

bool DeviceAudioOutput::deviceAvailable() { return !QMediaDevices::defaultAudioOutput().isNull(); }

void DeviceAudioOutput::runOnThread(const std::function<void()> &f) const {
    if (QThread::currentThread() == thread_)
        f();
    else
        QMetaObject::invokeMethod(
            outputThread().anchor, [&f] { f(); }, Qt::BlockingQueuedConnection);
}

bool DeviceAudioOutput::attach(std::shared_ptr<OutputTap> tap) {
    bool ok = true;
    runOnThread([&] {
        teardown();
        tap_ = std::move(tap);
        if (tap_ && !build()) {
            tap_.reset();
            ok = false;
        }
    });
    return ok;
}

bool DeviceAudioOutput::build() {
    const int rate = tap_->rate();
    if (rate < 1 || rate > 768000)
        return false;
    audioDevice_ = QMediaDevices::defaultAudioOutput();
    if (audioDevice_.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    if (!audioDevice_.isFormatSupported(format)) {
        format.setSampleFormat(QAudioFormat::Int16);
        if (!audioDevice_.isFormatSupported(format))
            return false;
    }
    sink_ = new QAudioSink(audioDevice_, format, context_);
    device_ = new TapDevice(tap_, format.sampleFormat(), context_);
    const int ms = outputRealtime ? bufferMs : bufferUnscheduledMs;
    sink_->setBufferSize(qsizetype(rate) * device_->bytesPerFrame() * ms / 1000);
    latency_ = qint64(ms) * 1'000'000;
    QObject::connect(sink_, &QAudioSink::stateChanged, context_, [this](QAudio::State state) {
        running_ = state == QAudio::ActiveState || state == QAudio::IdleState;
        if (state == QAudio::StoppedState && sink_ && sink_->error() == QAudio::IOError) {
            // The device went away: rebuild on whatever is the default now, once the sink's signal is done.
            QMetaObject::invokeMethod(
                context_, [this] { defaultDeviceChanged(); }, Qt::QueuedConnection);
        }
    });
    return true;
}

void DeviceAudioOutput::measureLatency() {
    // What is buffered between the tap and the ears: frames handed to the sink less what it says it played.
    if (!sink_ || !device_ || !tap_ || !running_ || serverGone_)
        return;
    const qint64 playedUs = sink_->processedUSecs();
    if (playedUs <= 0)
        return;
    const qint64 pulledNanos = device_->framesRead() * 1'000'000'000 / tap_->rate();
    const qint64 latency = pulledNanos - playedUs * 1000;
    if (latency < 0 || latency > maxLatencyNanos)
        return;
    latency_ = latency;
    tap_->setLatencyNanos(latency);
}

bool DeviceAudioOutput::streamFailed() const { return sink_ && sink_->error() == QAudio::FatalError; }

void DeviceAudioOutput::park() {
    // Qt 6.4 aborts when a stream whose sound server died is suspended or resumed before Qt has marked it
    // failed, and such a stream is not worth the risk of stopping or deleting either: it is let go, with
    // the device it reads (closed, so it takes nothing more from the tap and lets go of it). Once per loss
    // of the server.
    sink_->disconnect(context_);
    sink_->setParent(nullptr);
    device_->close();
    device_->setParent(nullptr);
    parked().push_back(sink_);
    parked().push_back(device_);
    sink_ = nullptr;
    device_ = nullptr;
}

void DeviceAudioOutput::teardown() {
    if (latencyTimer_)
        latencyTimer_->stop();
    if (sink_ && opened_ && (serverGone_ || streamFailed())) {
        park();
    } else if (sink_) {
        // A live stream, or a sink refused on a dead connection (which never opened one).
        sink_->disconnect(context_);
        sink_->stop();
        delete sink_;
        sink_ = nullptr;
    }
    delete device_;
    device_ = nullptr;
    opened_ = false;
    running_ = false;
}

void DeviceAudioOutput::defaultDeviceChanged() {
    if (!tap_ || serverGone_ || streamFailed())
        return; // nothing to move to until the sound server is back (the next start builds anew)
    const QAudioDevice now = QMediaDevices::defaultAudioOutput();
    if (now == audioDevice_ && sink_ && sink_->error() == QAudio::NoError)
        return;
    teardown();
    if (!build()) {
        Log::e(QStringLiteral("audio"), QStringLiteral("No output for %1 Hz on the new device").arg(tap_->rate()));
        return;
    }
    Log::i(QStringLiteral("audio"), QStringLiteral("Output now on %1").arg(audioDevice_.description()));
    notifyReset();
}

void DeviceAudioOutput::routeChanged() {
    // Caller's thread -> output thread, not waited for.
    QMetaObject::invokeMethod(
        context_, [this] { defaultDeviceChanged(); }, Qt::QueuedConnection);
}

void DeviceAudioOutput::serverLost() {
    serverGone_ = true;
    running_ = false;
}

void DeviceAudioOutput::start() {
    QString failure;
    runOnThread([&] {
        if (serverGone_) {
            failure = QStringLiteral("the sound server is gone");
            return;
        }
        if (tap_ && (!sink_ || streamFailed())) {
            // The stream failed, or this sink was made while Qt was still away from the sound server (it
            // connects again on its own a few seconds after a loss): each try gets a fresh sink.
            teardown();
            if (!build()) {
                failure = QStringLiteral("no output for %1 Hz").arg(tap_->rate());
                return;
            }
        }
        if (!sink_) {
            failure = QStringLiteral("no output is open");
            return;
        }
        if (sink_->state() == QAudio::SuspendedState) {
            sink_->resume();
        } else if (sink_->state() == QAudio::StoppedState) {
            device_->restartCount(); // the sink counts what it played from this start on
            sink_->start(device_);
        }
        if (sink_->error() == QAudio::OpenError || sink_->error() == QAudio::FatalError) {
            failure = audioDevice_.description();
            return;
        }
        opened_ = true;
        const qint64 bytes = sink_->bufferSize();
        if (bytes > 0)
            latency_ = bytes / device_->bytesPerFrame() * 1'000'000'000 / tap_->rate();
        running_ = true;
        latencyTimer_->start();
    });
    if (!failure.isEmpty())
        throw DecodeError(QStringLiteral("Audio output failed to start (%1)").arg(failure));
}

void DeviceAudioOutput::pause() {
    runOnThread([&] {
        if (sink_ && !serverGone_ && !streamFailed() && sink_->state() != QAudio::StoppedState)
            sink_->suspend();
        running_ = false;
    });
}

bool DeviceAudioOutput::isRunning() const { return running_; }

qint64 DeviceAudioOutput::latencyNanos() const { return latency_; }

bool DeviceAudioOutput::realtime() const { return outputRealtime; }

QString DeviceAudioOutput::deviceName() const {
    QString name;
    runOnThread([&] { name = audioDevice_.description(); });
    return name;
}
