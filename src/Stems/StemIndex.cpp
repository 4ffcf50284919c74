#include "Stems/StemIndex.h"

#include <cmath>

StemIndex::StemIndex(QList<StemEntry> entries, const QStringList &roots) : entries_(std::move(entries)) {
    bySource_.reserve(entries_.size() * 2);
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const QString n = normalForm(entries_[i].source);
        if (!bySource_.contains(n))
            bySource_.insert(n, i);
    }
    for (const QString &r : roots)
        learn(r);
}

QString StemIndex::normalForm(const QString &path) {
    QString s = path.normalized(QString::NormalizationForm_C);
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = s.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && dot > slash + 1)
        s.truncate(dot);
    return s.toLower();
}

void StemIndex::learn(const QString &prefix) {
    if (!learned_.contains(prefix))
        learned_.append(prefix);
}

QStringList StemIndex::learned() const {
    std::lock_guard g(mutex_);
    return learned_;
}

const StemEntry *StemIndex::find(const QString &path, qint64 durationMs) {
    if (path.isEmpty() || entries_.isEmpty())
        return nullptr;
    std::lock_guard g(mutex_);
    const QString n = normalForm(path);

    for (const QString &prefix : std::as_const(learned_)) {
        if (!n.startsWith(prefix))
            continue;
        const auto it = bySource_.constFind(n.mid(prefix.size()));
        if (it != bySource_.cend())
            return &entries_[*it];
    }

    // Tails from the longest down: the text after the 1st, 2nd, ... "/". The whole path is never
    // tried, and a tail without a "/" (a bare file name) never matches.
    qsizetype slash = n.indexOf(QLatin1Char('/'));
    while (slash >= 0) {
        const qsizetype next = n.indexOf(QLatin1Char('/'), slash + 1);
        if (next < 0)
            break; // what is left is the file name alone
        const auto it = bySource_.constFind(n.mid(slash + 1));
        if (it != bySource_.cend()) {
            const StemEntry &e = entries_[*it];
            // NaN fails the comparison, so an unreadable duration never matches a known length.
            const bool lengthOk = !e.duration || durationMs < 1 || std::abs(*e.duration * 1000.0 - double(durationMs)) < 3000.0;
            if (lengthOk) {
                learn(n.left(slash + 1));
                return &e;
            }
        }
        slash = next;
    }
    return nullptr;
}
