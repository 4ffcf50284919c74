#pragma once
// The name order of lists joined from several servers: localized, case-insensitive, digit runs by
// value; equal names keep their joined order, and descending is the exact reverse. Any thread.
#include <QCollator>
#include <QList>
#include <QString>
#include <algorithm>
#include <numeric>
#include <vector>

namespace NameOrder {

QCollator collator();

template <typename T, typename Name>
QList<T> sorted(QList<T> items, bool descending, Name name) {
    // One sort key per element: comparing keys is far cheaper than collating the names each time.
    const QCollator c = collator();
    std::vector<QCollatorSortKey> sortKeys;
    sortKeys.reserve(size_t(items.size()));
    for (const T &item : items)
        sortKeys.push_back(c.sortKey(name(item)));
    std::vector<qsizetype> order(size_t(items.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return sortKeys[size_t(a)].compare(sortKeys[size_t(b)]) < 0; });
    if (descending)
        std::reverse(order.begin(), order.end());
    QList<T> out;
    out.reserve(items.size());
    for (qsizetype i : order)
        out.push_back(std::move(items[i]));
    return out;
}

} // namespace NameOrder
