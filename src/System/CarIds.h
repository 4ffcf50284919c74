#pragma once
// Row identifiers of the car display: browsable ids ("kind:key") and picks that play a container. Any thread.
#include <QString>
#include <optional>

namespace CarIds {

// A parsed playable row: a song of a container, or the container shuffled.
struct Pick {
    enum class Kind { song, shuffle };
    Kind kind = Kind::song;
    QString container;
    QString trackKey; // empty for shuffle

    static Pick song(QString container, QString trackKey) {
        return {Kind::song, std::move(container), std::move(trackKey)};
    }
    static Pick shuffle(QString container) { return {Kind::shuffle, std::move(container), {}}; }
    bool operator==(const Pick &) const = default;
};

// "play|<track>|<container>" or "shuffle|<container>"; the track key comes first so a search text with "|"
// in it stays whole.
std::optional<Pick> parsePick(const QString &id);
QString play(const QString &trackKey, const QString &container);
QString shuffle(const QString &container);

// "kind:key" split at the first ":"; none without one or when it is the first character.
std::optional<std::pair<QString, QString>> split(const QString &id);

} // namespace CarIds
