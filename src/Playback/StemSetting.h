#pragma once
// One stem's place in a mix (level, mute, solo) and the mix itself, with their lenient JSON readers.
// Any thread (plain values).
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <optional>

struct StemSetting {
    Q_GADGET
    Q_PROPERTY(float level MEMBER level)
    Q_PROPERTY(bool muted MEMBER muted)
    Q_PROPERTY(bool solo MEMBER solo)
public:
    static constexpr float defaultLevel = 0.8f; // unity gain in the engine

    float level = defaultLevel;
    bool muted = false;
    bool solo = false;

    QJsonObject toJson() const;
    // Lenient fields: a level that is absent, unreadable or not a finite float reads as 0.8 (unclamped);
    // muted and solo read as false. Absent only when the value is not a JSON object.
    static std::optional<StemSetting> fromJson(const QJsonValue &v);

    bool operator==(const StemSetting &) const = default;
};

size_t qHash(const StemSetting &s, size_t seed = 0) noexcept;

// A mix: stem name -> setting.
using Mix = QMap<QString, StemSetting>;

namespace mixjson {
QJsonObject toJson(const Mix &mix);
// Absent when the value is not an object or any stem's value is not one.
std::optional<Mix> fromJson(const QJsonValue &v);
} // namespace mixjson
