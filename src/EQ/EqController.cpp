/*
 * Holds the equaliser state, decides which profile is active for the current output, and hands the
 * resulting parameters to onParams. Each edit copies state_, changes the copy and passes it to
 * update(), which stores it, signals, publishes and restarts the save timer. Route changes come in
 * through setDevice(), which takes that path only for a device not seen before. When the timer
 * fires, saveSoon() gives a snapshot to the writer.
 */
#include "EQ/EqController.h"
#include "Core/AsideCopy.h"
#include "Core/DebouncedFile.h"
#include "Core/StoreFile.h"
#include "Dsp/EqMath.h"
#include "Platform/AudioSession.h"

#include <QDir>
#include <QUuid>
#include <algorithm>

namespace {

QString newLowerUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

} // namespace

// State and active profile are in place before any signal is connected, so the closing
// refreshRoute() works on loaded data; an unseen device there already leads to a save. Members
// initialise in declaration order, so file_ must be declared before writer_, which reads it.
EqController::EqController(const QString &dir, AudioSession *session, QObject *parent)
    : QObject(parent), session_(session ? session : &AudioSession::shared()),
      file_(QDir(dir).filePath(QStringLiteral("eq.json"))),
      // Without a wait of its own: the timer below is the debounce; the writer takes the newest state.
      writer_(std::make_unique<DebouncedFile>(file_, QStringLiteral("eq-save"), std::chrono::milliseconds(0))) {
    state_ = load(file_);
    active_ = resolve(state_, device_);
    saveTimer_.setSingleShot(true);
    // A coarse timer may fire 5 % early; the debounce promises the full delay.
    saveTimer_.setTimerType(Qt::PreciseTimer);
    saveTimer_.setInterval(saveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, &EqController::saveSoon);
    connect(session_, &AudioSession::routeChanged, this, &EqController::refreshRoute);
    refreshRoute();
}

EqController::~EqController() = default;

// A file that cannot be read or decoded gives the first-run state. Undecodable bytes are set aside
// first, unless there are none to keep.
EqState EqController::load(const QString &path) {
    const QString tag = QStringLiteral("eq");
    const std::optional<QByteArray> bytes = StoreFile::read(path, maxFileBytes, tag);
    if (!bytes)
        return EqState::firstRun();
    if (std::optional<EqState> s = EqState::decode(*bytes))
        return *s;
    // The first run's state is saved at once and would replace the listener's equaliser.
    if (!bytes->isEmpty())
        AsideCopy::keep(path, *bytes, tag);
    return EqState::firstRun();
}

// An empty route leaves the last device in place, so the active profile does not jump while no
// output is reported.
void EqController::refreshRoute() {
    const QList<AudioPort> route = session_->currentRoute();
    if (!route.isEmpty())
        setDevice(OutputDevice::of(route.first()));
}

// Three outcomes: the same, known device at most updates its label; another known device is only
// published, since nothing stored has changed; an unseen one is added to the state and saved
// through update().
void EqController::setDevice(const OutputDevice &d) {
    const bool seen = state_.seenDevices.contains(d);
    // The same device may come back under another name from the system: only the label follows.
    const bool same = d == device_;
    if (same && d.description != device_.description) {
        device_ = d;
        emit deviceChanged();
    }
    if (same && seen)
        return;
    if (!same) {
        device_ = d;
        emit deviceChanged();
    }
    if (seen) {
        publish();
        return;
    }
    EqState s = state_;
    s.seenDevices.prepend(d);
    // Newest devices come first, so cutting the tail drops the oldest entries.
    if (s.seenDevices.size() > EqState::maxSeenDevices)
        s.seenDevices.resize(EqState::maxSeenDevices);
    update(std::move(s));
}

// The order of precedence is manual choice, profile linked to the device, default, first in the
// list. An id that matches no profile is not an error: the search just goes on to the next rule.
std::optional<EqProfile> EqController::resolve(const EqState &s, const OutputDevice &device) {
    if (!s.automatic && s.manualId) {
        for (const EqProfile &p : s.profiles)
            if (p.id == *s.manualId)
                return p;
    }
    for (const EqProfile &p : s.profiles)
        if (p.devices.contains(device))
            return p;
    for (const EqProfile &p : s.profiles)
        if (p.id == s.defaultId)
            return p;
    if (!s.profiles.isEmpty())
        return s.profiles.first();
    return std::nullopt;
}

// No value means there is nothing to apply: switched off, no profile, or an empty chain with zero
// preamp. With anti-clip, a preamp of 3 and a chain peaking at 5 dB, autoPreampDb() returns -8, so
// the total is -5 and the peak lands at 0 dB.
std::optional<EqParams> EqController::paramsFor(const EqState &s, const std::optional<EqProfile> &active) {
    if (!s.enabled || !active)
        return std::nullopt;
    const QList<EqFilter> chain = active->chain();
    const float p = active->preamp;
    if (chain.isEmpty() && p == 0)
        return std::nullopt;
    return EqParams{chain, p + (s.antiClip ? EqMath::autoPreampDb(chain, p) : 0.0f)};
}

std::optional<EqParams> EqController::currentParams() const { return paramsFor(state_, active_); }

void EqController::setActive(std::optional<EqProfile> p) {
    if (p == active_)
        return;
    active_ = std::move(p);
    emit activeChanged();
}

// onParams runs even when the active profile is the same, because switches such as enabled or
// anti-clip change the parameters without changing the profile.
void EqController::publish() {
    setActive(resolve(state_, device_));
    if (onParams)
        onParams(currentParams());
}

// The new state is stored before the signal goes out, so a slot that reads it sees the new values.
// An unchanged state sends no stateChanged, yet is still published and restarts the timer.
void EqController::update(EqState s) {
    const bool changed = !(s == state_);
    state_ = std::move(s);
    if (changed)
        emit stateChanged();
    publish();
    saveTimer_.start(); // restarts: a burst of changes is written once, after the last
}

void EqController::saveSoon() {
    // Encoded and written on the serial writer, which skips a state a newer one has overtaken.
    writer_->save([snapshot = state_] { return snapshot.encode(); });
}

// Covers what saveSoon() has handed over; a change still waiting on saveTimer_ has not reached the
// writer yet.
void EqController::waitForWrites() { writer_->flush(); }

int EqController::writes() const { return writer_->writes(); }

void EqController::setEnabled(bool on) {
    EqState s = state_;
    s.enabled = on;
    update(std::move(s));
}

void EqController::setAntiClip(bool on) {
    EqState s = state_;
    s.antiClip = on;
    update(std::move(s));
}

// Turning automatic off pins the profile now active, so the sound stays the same until the
// listener picks another. Turning it on forgets the manual choice.
void EqController::setAutomatic(bool on) {
    EqState s = state_;
    s.automatic = on;
    if (on)
        s.manualId.reset();
    else if (!s.manualId)
        s.manualId = active_ ? std::optional<QString>(active_->id) : std::nullopt;
    update(std::move(s));
}

void EqController::select(const QString &id) {
    EqState s = state_;
    s.manualId = id;
    s.automatic = false;
    update(std::move(s));
}

void EqController::setDefault(const QString &id) {
    EqState s = state_;
    s.defaultId = id;
    update(std::move(s));
}

// Runs edit on the first profile with this id, inside the copied state. An unknown id changes
// nothing, but update() still runs.
void EqController::editProfile(const QString &id, const std::function<void(EqProfile &)> &edit) {
    EqState s = state_;
    for (EqProfile &p : s.profiles) {
        if (p.id == id) {
            edit(p);
            break;
        }
    }
    update(std::move(s));
}

namespace {
float clampDb(float v, float limit) {
    if (std::isnan(v))
        return 0; // a NaN would otherwise pass every clamp
    return std::clamp(v, -limit, limit);
}
} // namespace

// Band gains are held to 12 dB either way, half the range of a parametric filter or the preamp.
void EqController::setGain(const QString &id, int band, float db) {
    editProfile(id, [&](EqProfile &p) {
        if (band >= 0 && band < p.gains.size()) // bands the profile lacks are left alone
            p.gains[band] = clampDb(db, 12);
    });
}

void EqController::setGains(const QString &id, const QList<float> &gains) {
    editProfile(id, [&](EqProfile &p) {
        p.gains.clear();
        for (float g : gains)
            p.gains << clampDb(g, 12);
    });
}

// A blank name keeps the old one.
void EqController::rename(const QString &id, const QString &name) {
    editProfile(id, [&](EqProfile &p) {
        if (!name.trimmed().isEmpty())
            p.name = EqProfile::oneLine(name);
    });
}

void EqController::setPreamp(const QString &id, float db) {
    editProfile(id, [&](EqProfile &p) { p.preamp = clampDb(db, 24); });
}

// Infinities land on the nearest limit, while NaN takes a default because std::clamp would return
// it unchanged. Slope, channel and id pass through as they are.
EqFilter EqController::clamped(EqFilter f) {
    f.freq = std::isnan(f.freq) ? 1000.0f : std::clamp(f.freq, 10.0f, 22000.0f);
    f.gain = clampDb(f.gain, 24);
    f.q = std::isnan(f.q) ? 0.707f : std::clamp(f.q, 0.1f, 20.0f);
    return f;
}

// A filter with a known id is replaced in place, which keeps its position in the chain; a new id
// goes to the end. The return leaves only the lambda, so update() still follows.
void EqController::putFilter(const QString &id, EqFilter f) {
    f = clamped(std::move(f));
    editProfile(id, [&](EqProfile &p) {
        for (EqFilter &x : p.filters) {
            if (x.id == f.id) {
                x = f;
                return;
            }
        }
        p.filters << f;
    });
}

void EqController::removeFilter(const QString &id, const QString &filterId) {
    editProfile(id, [&](EqProfile &p) { p.filters.removeIf([&](const EqFilter &f) { return f.id == filterId; }); });
}

void EqController::setFilters(const QString &id, const QList<EqFilter> &filters, std::optional<float> preamp) {
    // Pasted text may hold any number; the engine and the curve only ever see what putFilter allows.
    QList<EqFilter> held;
    for (const EqFilter &f : filters)
        held << clamped(f);
    // Without a preamp in the call, the profile keeps its own.
    editProfile(id, [&](EqProfile &p) {
        p.filters = held;
        if (preamp)
            p.preamp = clampDb(*preamp, 24);
    });
}

// A copy takes over gains, preamp and filters but not the linked devices, since link() keeps each
// device with one profile. Its filters get fresh ids, so the two profiles share none. The new
// profile is not selected here.
EqProfile EqController::create(const QString &name, const std::optional<EqProfile> &from) {
    EqProfile p;
    p.id = newLowerUuid();
    p.name = name.trimmed().isEmpty() ? QStringLiteral("Profile") : EqProfile::oneLine(name);
    p.gains = QList<float>(10, 0.0f);
    if (from) {
        p.gains = from->gains;
        p.preamp = from->preamp;
        for (EqFilter f : from->filters) {
            f.id = newLowerUuid();
            p.filters << f;
        }
    }
    EqState s = state_;
    s.profiles << p;
    update(std::move(s));
    return p;
}

// The last profile cannot be removed. A default that pointed to the removed one moves to the first
// left; a manual choice is cleared, and resolve() then goes by device and default.
void EqController::remove(const QString &id) {
    if (state_.profiles.size() < 2)
        return;
    EqState s = state_;
    s.profiles.removeIf([&](const EqProfile &p) { return p.id == id; });
    if (s.profiles.isEmpty()) // only a hand-edited file has every profile under one id: keep the first
        s.profiles = {state_.profiles.first()};
    if (s.defaultId == id)
        s.defaultId = s.profiles.first().id;
    if (s.manualId == id)
        s.manualId.reset();
    update(std::move(s));
}

// The device is taken from each profile before it is added to one, so it has a single owner. With
// on false it ends up unlinked everywhere, whatever id says.
void EqController::link(const QString &id, const OutputDevice &device, bool on) {
    EqState s = state_;
    for (EqProfile &p : s.profiles) {
        p.devices.removeAll(device);
        if (on && p.id == id)
            p.devices << device;
    }
    update(std::move(s));
}

// Looks at links alone; unlike resolve(), it does not fall back to the default or first profile.
std::optional<EqProfile> EqController::profileFor(const OutputDevice &device) const {
    for (const EqProfile &p : state_.profiles)
        if (p.devices.contains(device))
            return p;
    return std::nullopt;
}

std::optional<EqProfile> EqController::profile(const QString &id) const {
    for (const EqProfile &p : state_.profiles)
        if (p.id == id)
            return p;
    return std::nullopt;
}
