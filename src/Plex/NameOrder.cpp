#include "Plex/NameOrder.h"

#include <QLocale>
#include <QThread>
#include <algorithm>
#include <optional>
#include <thread>

namespace NameOrder {

QCollator collator() {
    // The C locale collates code points as they are (no case folding, no numbers): use the neutral
    // order there instead.
    const QLocale here;
    QCollator c{here.language() == QLocale::C ? QLocale(QLocale::English) : here};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
}

std::vector<QCollatorSortKey> sortKeys(const QStringList &names) {
    const qsizetype n = names.size();
    if (n < parallelFrom) {
        const QCollator c = collator();
        std::vector<QCollatorSortKey> keys;
        keys.reserve(size_t(n));
        for (const QString &s : names)
            keys.push_back(c.sortKey(s));
        return keys;
    }
    // QCollatorSortKey has no empty state: each piece fills its own entries, moved out at the end. The
    // pieces run on threads joined here rather than on Qt's pool, whose hand-off the race checker cannot see.
    const qsizetype pieces = std::max(2, QThread::idealThreadCount());
    const qsizetype step = (n + pieces - 1) / pieces;
    std::vector<std::optional<QCollatorSortKey>> made(static_cast<size_t>(n));
    const auto fill = [&](qsizetype from) {
        const QCollator c = collator();
        const qsizetype end = std::min(n, from + step);
        for (qsizetype i = from; i < end; ++i)
            made[size_t(i)].emplace(c.sortKey(names.at(i)));
    };
    std::vector<std::thread> helpers;
    for (qsizetype from = step; from < n; from += step)
        helpers.emplace_back(fill, from);
    fill(0);
    for (std::thread &t : helpers)
        t.join();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(n));
    for (std::optional<QCollatorSortKey> &k : made)
        keys.push_back(std::move(*k));
    return keys;
}

} // namespace NameOrder
