#pragma once
// A music library section on one server; never tagged, always used with its server's record. Any thread.
#include "Core/RecordHash.h"

#include <QString>
#include <QStringList>

struct MusicSection {
    QString key; // the section's key or library id on its server
    QString title;
    QStringList locations; // folder paths on the server machine, as the server reports them

    QString id() const { return key; }
    bool operator==(const MusicSection &) const = default;
};

inline size_t qHash(const MusicSection &s, size_t seed = 0) noexcept {
    return recordhash::fields(seed, s.key, s.title, s.locations);
}
