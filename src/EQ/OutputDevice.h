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

    // The built-in speaker (the receiver counts as the same device).
    static OutputDevice speaker();
    static DeviceKind kindOf(const QString &portType);
    static OutputDevice of(const AudioPort &port);

    DeviceKind kind() const { return kindOf(type); }
    QString label() const;

    QJsonObject toJson() const;
    // Both keys are required strings; anything else is no device.
    static std::optional<OutputDevice> fromJson(const QJsonValue &v);

    friend bool operator==(const OutputDevice &, const OutputDevice &) = default;
};

inline size_t qHash(const OutputDevice &d, size_t seed = 0) noexcept { return qHashMulti(seed, d.type, d.name); }
