#pragma once
// One audio output as profiles remember it: port type and name. Pure value; any thread.
#include "EQ/DeviceKind.h"
#include "Platform/AudioPort.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

struct OutputDevice {
    QString type; // the port type identifier (AudioPort)
    QString name; // the port's name; empty for the built-in speaker
    // What the system calls the built-in speaker (the sink's description): shown, never remembered, and
    // no part of the device's identity.
    QString description;

    // The built-in speaker (the receiver counts as the same device).
    static OutputDevice speaker();
    static DeviceKind kindOf(const QString &portType);
    static OutputDevice of(const AudioPort &port);

    DeviceKind kind() const { return kindOf(type); }
    QString label() const;

    QJsonObject toJson() const;
    // Both keys are required strings; anything else is no device.
    static std::optional<OutputDevice> fromJson(const QJsonValue &v);

    friend bool operator==(const OutputDevice &a, const OutputDevice &b) {
        return a.type == b.type && a.name == b.name;
    }
};

inline size_t qHash(const OutputDevice &d, size_t seed = 0) noexcept { return qHashMulti(seed, d.type, d.name); }
