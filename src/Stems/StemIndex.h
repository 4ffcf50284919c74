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
#include <utility>
#include <vector>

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

    // The normal form of entry i's source.
    QStringView normal(qsizetype i) const {
        const qsizetype from = i == 0 ? 0 : normalEnds_[size_t(i - 1)];
        return QStringView(normalText_).mid(from, normalEnds_[size_t(i)] - from);
    }

    const QList<StemEntry> entries_;
    // Every entry's normal form end to end, and where each ends: a million entries would otherwise hold
    // a million small strings.
    QString normalText_;
    std::vector<qsizetype> normalEnds_;
    // (tailHash of a normal form, entry) in order: the entries of one hash stand together, first entry first.
    std::vector<std::pair<quint64, qsizetype>> byHash_;
    mutable std::mutex mutex_; // guards learned_ (bySource_ is fixed after construction)
    QStringList learned_;
};
