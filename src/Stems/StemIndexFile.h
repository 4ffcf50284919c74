#pragma once
// The stem server's index as sent by "/api/index" and kept in "stem_index.json". Any thread.
#include "Stems/StemEntry.h"

#include <QByteArray>
#include <QList>
#include <optional>

struct StemIndexFile {
    qint64 version = 1; // not tested
    QList<StemEntry> tracks;

    // Absent only when the body is not JSON or not a JSON object; entries that do not read are skipped.
    static std::optional<StemIndexFile> decode(const QByteArray &body);
};
