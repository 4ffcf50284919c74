#pragma once
// The name order of lists joined from several servers: localized, case-insensitive, digit runs by
// value; equal names keep their joined order, and descending is the exact reverse. Any thread.
#include <QCollator>
#include <QList>
#include <QStringList>
#include <QString>
#include <algorithm>
#include <numeric>
#include <vector>

namespace NameOrder {

QCollator collator();

// Lists at least this long make their sort keys on several threads.
inline constexpr qsizetype parallelFrom = 8192;

// One sort key per name, in order. Long lists are cut in pieces made on threads of their own, each with
// a collator of its own (a collator is not to be shared between threads); the caller's thread takes part.
std::vector<QCollatorSortKey> sortKeys(const QStringList &names);

template <typename T, typename Name>
QList<T> sorted(QList<T> items, bool descending, Name name) {
    // One sort key per element: comparing keys is far cheaper than collating the names each time, and
    // making the keys is most of the work.
    QStringList names;
    names.reserve(items.size());
    for (const T &item : items)
        names.push_back(name(item));
    const std::vector<QCollatorSortKey> sortKeys = NameOrder::sortKeys(names);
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
