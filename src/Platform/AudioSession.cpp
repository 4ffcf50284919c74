/*
 * Reduces news from the sound server, Qt's device list or an injected list to one ordered list of
 * outputs whose first entry is the default. An injected list overrides the server, and a connected
 * server overrides Qt. recheck() compares that first entry with the one last seen and reports a
 * route change only when its id or name differs. Losing the server skips this comparison:
 * serverChanged() reports the loss and the return through signals of their own.
 */
#include "Platform/AudioSession.h"
#include "Platform/InterruptionSource.h"
#include "Platform/SleepInterruptions.h"
#include "Platform/SoundServer.h"

#include <QDBusConnection>
#include <algorithm>

#include <QAudioDevice>
#include <QMediaDevices>

namespace {
AudioPort portOf(const QAudioDevice &d) {
    return AudioPort{AudioPort::typeForDeviceId(d.id()), d.description(), d.id()};
}
} // namespace

AudioSession::AudioSession() = default;

AudioSession::AudioSession(std::unique_ptr<SoundServer> server) : server_(std::move(server)) {
    if (server_) {
        serverUp_ = server_->connected();
        connect(server_.get(), &SoundServer::changed, this, [this] { serverChanged(); });
        // Records the present default without announcing it, so the first real change has
        // something to be compared with.
        recheck(false);
    }
}

void AudioSession::serverChanged() {
    if (!server_->connected()) {
        // Not a route change: nothing is unplugged, and the player would pause what the reset restores.
        const bool lost = serverUp_;
        // serverLost_ stays set until the server answers again, while serverUp_ drops at once.
        // Repeated news during an outage therefore emits mediaServicesLost only the first time,
        // and a server that never answered causes neither signal.
        serverLost_ = serverLost_ || serverUp_;
        serverUp_ = false;
        if (lost)
            emit mediaServicesLost();
        return;
    }
    serverUp_ = true;
    recheck();
    if (serverLost_) {
        // Cleared before the signal, because outputAvailable() answers false while it is set and a
        // handler may ask.
        serverLost_ = false;
        emit mediaServicesReset();
    }
    // The server's role policy holding our streams quiet is an interruption: it begins when another
    // stream (a call) corks ours and ends, with playback to resume, when that stream is gone.
    const bool corked = server_->corked();
    // Only a change of state is an interruption; other server news arriving while the streams stay
    // corked emits nothing.
    if (corked != corked_) {
        corked_ = corked;
        Interruption i;
        i.type = corked ? Interruption::began : Interruption::ended;
        if (!corked)
            i.options = Interruption::shouldResume;
        emit interrupted(i);
    }
}

bool AudioSession::outputAvailable() const {
    if (injected_)
        return !injected_->isEmpty();
    if (serverLost_)
        return false;
    if (server_ && server_->connected())
        return !server_->sinks().isEmpty();
    return true;
}

void AudioSession::setInterruptions(std::unique_ptr<InterruptionSource> source) {
    // Replacing the source destroys the previous one, and its connection goes with it. Null leaves
    // the sound server as the only origin of interruptions.
    interruptions_ = std::move(source);
    if (interruptions_)
        connect(interruptions_.get(), &InterruptionSource::interrupted, this, &AudioSession::interrupted);
}

// Defined here because the header only forward-declares the types its unique_ptr members must
// delete.
AudioSession::~AudioSession() = default;

AudioSession &AudioSession::shared() {
    // The initialiser runs once, on the first call. The object is never deleted, so static
    // destruction at exit does not reach it.
    static AudioSession *s = [] {
        SoundServer::nameStreams(); // before the first connection to the sound server
        // Lives for the process, like the system session.
        auto *session = new AudioSession(std::make_unique<SoundServer>());
        session->watchSystem();
        session->setInterruptions(std::make_unique<SleepInterruptions>(QDBusConnection::systemBus()));
        return session;
    }();
    return *s;
}

void AudioSession::configureForPlayback() { configured_ = true; }

bool AudioSession::setActive(bool on, QString *error) {
    // Only activation can be refused; releasing the session always succeeds. A refusal leaves
    // active_ as it was and emits nothing.
    if (on && refuseActivation) {
        if (error)
            *error = *refuseActivation;
        return false;
    }
    if (active_ != on) {
        active_ = on;
        emit activeChanged(on);
    }
    return true;
}

void AudioSession::watchSystem() {
    devices_ = new QMediaDevices(this);
    connect(devices_, &QMediaDevices::audioOutputsChanged, this, [this] { recheck(); });
    recheck(false);
}

QList<AudioPort> AudioSession::systemOutputs() const {
    QList<AudioPort> out;
    if (server_ && server_->connected()) {
        const QByteArray def = server_->defaultSink();
        for (const SoundServer::Sink &s : server_->sinks()) {
            // The active port tells headphones in the jack from the speakers of the same sink.
            const QString type = AudioPort::typeForDeviceId(s.port.isEmpty() ? s.name : s.name + '#' + s.port);
            // Taking the port's description here gives headphones a portName different from the
            // speakers' although both share the sink's id. recheck() relies on that to notice a
            // plug going in or out.
            const bool byPort = type == AudioPort::headphones || type == AudioPort::lineOut;
            const AudioPort port{type, byPort && !s.portDescription.isEmpty() ? s.portDescription : s.description,
                                 s.name};
            // If no sink matches the default's name, the first one listed ends up in its place.
            if (s.name == def)
                out.prepend(port);
            else
                out << port;
        }
        return out;
    }
    // Without watchSystem() there is no fallback, so a session on a private server lists nothing
    // while that server is away, not the machine's own devices.
    if (!devices_)
        return out;
    const QAudioDevice def = QMediaDevices::defaultAudioOutput();
    if (!def.isNull())
        out << portOf(def);
    // The default was added above and is left out here by id, so it does not appear twice.
    for (const QAudioDevice &d : QMediaDevices::audioOutputs())
        if (d.id() != def.id())
            out << portOf(d);
    return out;
}

QList<AudioPort> AudioSession::outputs() const { return injected_ ? *injected_ : systemOutputs(); }

QList<AudioPort> AudioSession::currentRoute() const {
    const QList<AudioPort> all = outputs();
    return all.isEmpty() ? all : all.mid(0, 1);
}

void AudioSession::injectOutputs(std::optional<QList<AudioPort>> outputs, bool announce) {
    injected_ = std::move(outputs);
    recheck(announce);
}

bool AudioSession::setDefaultOutput(const QByteArray &id) {
    if (injected_) {
        QList<AudioPort> outs = *injected_;
        const auto it = std::find_if(outs.begin(), outs.end(), [&](const AudioPort &p) { return p.id == id; });
        if (it == outs.end())
            return false;
        const AudioPort chosen = *it;
        outs.erase(it);
        outs.prepend(chosen);
        injectOutputs(outs);
        return true;
    }
    return server_ && server_->setDefaultSink(id);
}

void AudioSession::recheck(bool announce) {
    emit outputsChanged();
    const QList<AudioPort> all = outputs();
    const QByteArray id = all.isEmpty() ? QByteArray() : all.first().id;
    const QString name = all.isEmpty() ? QString() : all.first().portName;
    if (id == lastDefault_ && name == lastDefaultName_)
        return;
    // The output in use is the old default (a headphone port of a sink counts as its own output).
    const bool gone = !lastDefault_.isEmpty() && std::none_of(all.begin(), all.end(), [&](const AudioPort &p) {
        return p.id == lastDefault_ && p.portName == lastDefaultName_;
    });
    // Stored before the signal, so a handler that causes another recheck does not announce the
    // same change again. With announce false the change is still recorded and is not announced
    // later.
    lastDefault_ = id;
    lastDefaultName_ = name;
    if (announce)
        emit routeChanged(gone ? oldDeviceUnavailable : newDeviceAvailable);
}
