#pragma once
// The one owner of the listener's equaliser: profiles, switches, the devices met so far, the active
// profile for the current output and the parameters the engine applies; kept in "eq.json". GUI thread.
#include "Dsp/EqParams.h"
#include "EQ/EqState.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class AudioSession;
class DebouncedFile;

class EqController : public QObject {
    Q_OBJECT
public:
    // Loads "eq.json" in `dir` (first run: Flat and Small Speaker Tune), follows the session's route
    // changes and reads the current route once. `session` defaults to the process's audio session.
    explicit EqController(const QString &dir, AudioSession *session = nullptr, QObject *parent = nullptr);
    // Writes still queued finish first; a save still waiting out its delay is dropped.
    ~EqController() override;

    const EqState &state() const { return state_; }
    const OutputDevice &device() const { return device_; }
    const std::optional<EqProfile> &active() const { return active_; }
    QString file() const { return file_; }

    // Makes the current route's first output the current device; nothing without outputs.
    void refreshRoute();
    void setDevice(const OutputDevice &d);

    // What the engine should apply now; nullopt means bypass the equaliser.
    std::optional<EqParams> currentParams() const;
    // Called synchronously with every publish (set once by the player).
    std::function<void(const std::optional<EqParams> &)> onParams;

    void setEnabled(bool on);
    void setAntiClip(bool on);
    void setAutomatic(bool on);
    void select(const QString &id);
    void setDefault(const QString &id);

    void setGain(const QString &id, int band, float db);
    void setGains(const QString &id, const QList<float> &gains);
    void rename(const QString &id, const QString &name);
    void setPreamp(const QString &id, float db);
    // Clamps frequency (10 ... 22000 Hz), gain (±24 dB) and Q (0.1 ... 20) first.
    void putFilter(const QString &id, EqFilter f);
    void removeFilter(const QString &id, const QString &filterId);
    // Each filter is clamped as putFilter clamps it.
    void setFilters(const QString &id, const QList<EqFilter> &filters, std::optional<float> preamp);
    static EqFilter clamped(EqFilter f);

    EqProfile create(const QString &name, const std::optional<EqProfile> &from);
    // Refuses to remove the last profile.
    void remove(const QString &id);
    void link(const QString &id, const OutputDevice &device, bool on);

    std::optional<EqProfile> profileFor(const OutputDevice &device) const;
    std::optional<EqProfile> profile(const QString &id) const;

    // The active profile: the manual choice, else the device's, else the default, else the first.
    static std::optional<EqProfile> resolve(const EqState &s, const OutputDevice &device);
    // Parameters of the rule above for a state and its active profile.
    static std::optional<EqParams> paramsFor(const EqState &s, const std::optional<EqProfile> &active);

    // Delay between the last change and the write of "eq.json".
    static constexpr int saveDelayMs = 400;
    // Far above any real equaliser file: a larger one is moved aside rather than read.
    static constexpr qint64 maxFileBytes = qint64(16) << 20;
    // Blocks until the handed-over state had its try at the disk (tests); a failed write is tried again
    // later, as every store's is.
    void waitForWrites();
    // A change waits out the delay before its write is queued.
    bool savePending() const { return saveTimer_.isActive(); }
    // How many times "eq.json" was written by this controller (tests, diagnostics).
    int writes() const;

signals:
    void stateChanged();
    void deviceChanged();
    void activeChanged();

private:
    static EqState load(const QString &path);
    void update(EqState s);
    void publish();
    void saveSoon();
    void setActive(std::optional<EqProfile> p);
    // Applies `edit` to the first profile with `id` (if any), then updates.
    void editProfile(const QString &id, const std::function<void(EqProfile &)> &edit);

    AudioSession *session_;
    QString file_;
    EqState state_;
    OutputDevice device_ = OutputDevice::speaker();
    std::optional<EqProfile> active_;
    QTimer saveTimer_;
    std::unique_ptr<DebouncedFile> writer_; // the one serial writer of "eq.json"
};
