#pragma once
// One line of a song's lyrics: where it starts and its text. Any thread (a plain value).
#include <QHashFunctions>
#include <QString>

struct LyricLine {
    qint64 ms = 0; // start from the beginning of the song; 0 for every line of untimed lyrics
    QString text;
    bool operator==(const LyricLine &) const = default;
};

inline size_t qHash(const LyricLine &line, size_t seed = 0) { return qHashMulti(seed, line.ms, line.text); }
