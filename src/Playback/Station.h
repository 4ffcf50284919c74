#pragma once
// The library radio station being played: album radio over album keys, or song radio. Any thread.
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

struct Station {
    enum class Kind { albums, songs };
    Kind kind = Kind::songs;
    QStringList albumKeys; // album radio only

    // {"albums": {"_0": [keys]}} or {"songs": {}}.
    QJsonObject toJson() const;
    // Strict: exactly one of the two keys; "_0" an array of texts; "songs" an object.
    static std::optional<Station> fromJson(const QJsonValue &v);

    bool operator==(const Station &) const = default;
};
