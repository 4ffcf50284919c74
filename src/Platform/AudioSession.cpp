#include "Platform/AudioSession.h"
#include "Platform/SoundServer.h"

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
        connect(server_.get(), &SoundServer::changed, this, [this] { recheck(); });
        recheck(false);
    }
}

AudioSession::~AudioSession() = default;

AudioSession &AudioSession::shared() {
    static AudioSession *s = [] {
        // Lives for the process, like the system session.
        auto *session = new AudioSession(std::make_unique<SoundServer>());
        session->watchSystem();
        return session;
    }();
    return *s;
}

void AudioSession::configureForPlayback() { configured_ = true; }

bool AudioSession::setActive(bool on, QString *error) {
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
            const bool byPort = type == AudioPort::headphones || type == AudioPort::lineOut;
            const AudioPort port{type, byPort && !s.portDescription.isEmpty() ? s.portDescription : s.description, s.name};
            if (s.name == def)
                out.prepend(port);
            else
                out << port;
        }
        return out;
    }
    if (!devices_)
        return out;
    const QAudioDevice def = QMediaDevices::defaultAudioOutput();
    if (!def.isNull())
        out << portOf(def);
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

void AudioSession::recheck(bool announce) {
    const QList<AudioPort> route = currentRoute();
    const QByteArray id = route.isEmpty() ? QByteArray() : route.first().id;
    const QString name = route.isEmpty() ? QString() : route.first().portName;
    if (id == lastDefault_ && name == lastDefaultName_)
        return;
    lastDefault_ = id;
    lastDefaultName_ = name;
    if (announce)
        emit routeChanged();
}
