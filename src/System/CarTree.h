#pragma once
// Index letters, letter buckets and the normal form the car lists and voice requests compare by. Any thread.
#include <QList>
#include <QString>
#include <algorithm>
#include <utility>

namespace CarTree {

// "A" to "Z" from the first letter, mark or digit after folding, else "#". No article is skipped.
QString letterOf(const QString &name);

// Case and diacritics folded, lower case, only letters, marks, digits and single spaces.
QString norm(const QString &text);

// Without spaces and tabs at either end.
QString trimBlanks(const QString &text);

// Case and diacritics folded (NFD, marks dropped, case folded); used by both of the above.
QString fold(const QString &text);

// Items grouped by `letterOf(name(item))`, groups in letter order ("#" first), items in their order.
template <typename T, typename Name>
QList<std::pair<QString, QList<T>>> buckets(const QList<T> &items, Name name) {
    QList<std::pair<QString, QList<T>>> out;
    for (const T &item : items) {
        const QString letter = letterOf(name(item));
        auto it = std::lower_bound(out.begin(), out.end(), letter,
                                   [](const auto &group, const QString &l) { return group.first < l; });
        if (it == out.end() || it->first != letter)
            it = out.insert(it, {letter, {}});
        it->second.append(item);
    }
    return out;
}

} // namespace CarTree
