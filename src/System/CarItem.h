#pragma once
// One row of a car display list, made by the car library and drawn by the car scene. Any thread.
#include <QString>
#include <optional>

struct CarItem {
    // The row's image: a server thumb, a letter tile, nothing, or the shuffle image.
    struct Art {
        enum class Kind { thumb, letter, none, shuffle };
        Kind kind = Kind::none;
        QString text; // the thumb reference or the letter

        static Art thumb(QString ref) { return {Kind::thumb, std::move(ref)}; }
        static Art letter(QString l) { return {Kind::letter, std::move(l)}; }
        static Art shuffleImage() { return {Kind::shuffle, {}}; }
        bool operator==(const Art &) const = default;
    };

    QString id; // browsable id, or a pick when playable
    QString title;
    std::optional<QString> subtitle;
    Art art;
    bool playable = false;        // true: a tap plays `id`; false: a tap opens the list behind it
    std::optional<QString> group; // section header; consecutive equal groups share a section
    bool downloaded = false;      // plays without a network
    std::optional<QString> trackKey;

    bool operator==(const CarItem &) const = default;
};
