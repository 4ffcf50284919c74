#pragma once
// One song of the stem index: its identity, its source path on the server and its stem files.
// Any thread (a plain value).
#include "Stems/StemFile.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

struct StemEntry {
    QString key;                    // the server's identity; also the folder of its files under "/file/"
    QString source;                 // the source file's path as the server knows it
    std::optional<double> duration; // seconds
    std::optional<qint64> samplerate;
    std::optional<QString> model;
    std::optional<double> finished;
    QList<StemFile> stems;

    // Lenient: absent only when the value is not a JSON object; stem files that do not read are skipped.
    static std::optional<StemEntry> fromJson(const QJsonValue &v);

    bool operator==(const StemEntry &) const = default;
};

inline size_t qHash(const StemEntry &e, size_t seed = 0) {
    // Optional members hash by value when present; equality still compares them all.
    return qHashMulti(seed, e.key, e.source, e.duration.value_or(-1.0), e.samplerate.value_or(-1),
                      e.model.value_or(QString()), e.finished.value_or(-1.0),
                      qHashRange(e.stems.begin(), e.stems.end()));
}
