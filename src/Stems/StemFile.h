#pragma once
// One stem file of a stem index entry. Any thread (a plain value).
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <optional>

struct StemFile {
    QString name;    // the stem's name, as the mixer shows it
    QString file;    // file name in the entry's folder; its extension tells the format
    qint64 size = 0; // bytes; part of the file's cache key
    qint64 mtime = 0;

    // Lenient: absent only when the value is not a JSON object; unreadable members take their defaults.
    static std::optional<StemFile> fromJson(const QJsonValue &v);

    bool operator==(const StemFile &) const = default;
};

inline size_t qHash(const StemFile &f, size_t seed = 0) { return qHashMulti(seed, f.name, f.file, f.size, f.mtime); }
