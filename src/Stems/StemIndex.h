#pragma once
// The entries of one stem index and the matching of library file paths to them.
// Any thread: entries never change after construction; lookups and the learned prefixes are
// guarded by the index's own lock.
#include "Stems/StemEntry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>

class StemIndex {
public:
    explicit StemIndex(QList<StemEntry> entries = {}, const QStringList &roots = {});
    StemIndex(const StemIndex &) = delete;
    StemIndex &operator=(const StemIndex &) = delete;

    const QList<StemEntry> &entries() const { return entries_; }

    // The entry belonging to a library file path of a track `durationMs` long (0 or less: unknown),
    // or null. May learn the leading folders it had to drop. The pointer lives as long as the index.
    const StemEntry *find(const QString &path, qint64 durationMs);

    // Learned prefixes in the order learned, each ending in "/".
    QStringList learned() const;

    // Composed, "/" separators, no extension, lower case.
    static QString normalForm(const QString &path);

private:
    void learn(const QString &prefix); // caller holds mutex_
    // Hash of a text read from its end, so that every tail of a path is hashed in one pass.
    static quint64 tailHash(QStringView text);
    // The first entry whose source's normal form is `tail` (hashed `hash`), or -1.
    qsizetype lookup(QStringView tail, quint64 hash) const;

    const QList<StemEntry> entries_;
    QStringList normals_;                   // normal form of each entry's source
    QMultiHash<quint64, qsizetype> byHash_; // tailHash of a normal form -> first entry with it
    mutable std::mutex mutex_;              // guards learned_ (bySource_ is fixed after construction)
    QStringList learned_;
};
