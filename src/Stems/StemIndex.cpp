#include "Stems/StemIndex.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Odd and chosen per run, so a server cannot pick paths that all collide.
const quint64 kBase = QRandomGenerator::system()->generate64() | 1;
} // namespace

StemIndex::StemIndex(QList<StemEntry> entries, const QStringList &roots) : entries_(std::move(entries)) {
    qsizetype sources = 0;
    for (const StemEntry &e : entries_)
        sources += e.source.size();
    normalText_.reserve(sources); // a normal form is rarely longer than its source
    normalEnds_.reserve(size_t(entries_.size()));
    byHash_.reserve(size_t(entries_.size()));
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const QString n = normalForm(entries_[i].source);
        normalText_ += n;
        normalEnds_.push_back(normalText_.size());
        byHash_.emplace_back(tailHash(n), i);
    }
    normalText_.squeeze();
    std::sort(byHash_.begin(), byHash_.end());
    for (const QString &r : roots)
        learn(r);
}

quint64 StemIndex::tailHash(QStringView text) {
    quint64 h = 0, power = 1;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        h += quint64(text[i].unicode() + 1) * power;
        power *= kBase;
    }
    return h;
}

qsizetype StemIndex::lookup(QStringView tail, quint64 hash) const {
    auto it = std::lower_bound(byHash_.begin(), byHash_.end(), hash,
                               [](const std::pair<quint64, qsizetype> &e, quint64 h) { return e.first < h; });
    for (; it != byHash_.end() && it->first == hash; ++it)
        if (normal(it->second) == tail)
            return it->second;
    return -1;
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

    // The hash of every tail, from one walk back from the end: a path with many "/" (the server
    // chooses it) costs linear time, not a copy and a hash per tail.
    std::vector<quint64> tails(size_t(n.size()) + 1, 0);
    quint64 power = 1;
    for (qsizetype i = n.size() - 1; i >= 0; --i) {
        tails[size_t(i)] = tails[size_t(i) + 1] + quint64(n[i].unicode() + 1) * power;
        power *= kBase;
    }
    auto find = [&](qsizetype from) { return lookup(QStringView(n).mid(from), tails[size_t(from)]); };

    for (const QString &prefix : std::as_const(learned_)) {
        if (!n.startsWith(prefix))
            continue;
        const qsizetype i = find(prefix.size());
        if (i >= 0)
            return &entries_[i];
    }

    // Tails from the longest down: the text after the 1st, 2nd, ... "/". The whole path is never
    // tried, and a tail without a "/" (a bare file name) never matches.
    qsizetype slash = n.indexOf(QLatin1Char('/'));
    while (slash >= 0) {
        const qsizetype next = n.indexOf(QLatin1Char('/'), slash + 1);
        if (next < 0)
            break; // what is left is the file name alone
        if (const qsizetype i = find(slash + 1); i >= 0) {
            const StemEntry &e = entries_[i];
            // NaN fails the comparison, so an unreadable duration never matches a known length.
            const bool lengthOk =
                !e.duration || durationMs < 1 || std::abs(*e.duration * 1000.0 - double(durationMs)) < 3000.0;
            if (lengthOk) {
                learn(n.left(slash + 1));
                return &e;
            }
        }
        slash = next;
    }
    return nullptr;
}
