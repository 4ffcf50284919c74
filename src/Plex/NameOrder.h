#pragma once
// The name order of lists joined from several servers: localized, case-insensitive, digit runs by
// value; equal names keep their joined order, and descending is the exact reverse. Any thread.
#include <QByteArray>
#include <QByteArrayView>
#include <QCollator>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

namespace NameOrder {

QCollator collator();

// Lists at least this long make their sort keys on several threads.
inline constexpr qsizetype parallelFrom = 8192;

// The collation keys of a list of names, made once and held end to end in a few buffers: two names
// compare as their keys' bytes do, in the order collator() gives. Long lists are cut in pieces made on
// threads of their own, each with a collator of its own (a collator is not to be shared between
// threads); the caller's thread takes part.
class SortKeys {
public:
    // The keys of `count` names, name(i) giving the i-th; for a long list it is called on several
    // threads at once.
    SortKeys(qsizetype count, const std::function<QString(qsizetype)> &name);
    explicit SortKeys(const QStringList &names);
    qsizetype size() const { return count_; }
    QByteArrayView key(qsizetype i) const {
        const Piece &p = pieces_[size_t(i / step_)];
        const qsizetype at = i % step_;
        const qsizetype from = at == 0 ? 0 : p.ends[size_t(at - 1)];
        return QByteArrayView(p.bytes.constData() + from, p.ends[size_t(at)] - from);
    }
    // The names' indices in ascending order; equal names keep their order.
    std::vector<qsizetype> order() const;

    struct Piece {
        QByteArray bytes;
        std::vector<qsizetype> ends; // where each key ends in bytes
    };

private:
    std::vector<Piece> pieces_; // names [k * step_, (k + 1) * step_)
    qsizetype step_ = 1;
    qsizetype count_ = 0;
};

// Moves the elements of `items` into the given order in place, following each cycle of the order:
// every element moves once, and no second list is made (on a loaded machine the fresh pages of a copy
// of 100 000 songs cost more than the sort). `order` is used up.
template <typename T>
void permute(QList<T> &items, std::vector<qsizetype> &order) {
    T *data = items.data();
    for (qsizetype k = 0; k < qsizetype(order.size()); ++k) {
        if (order[size_t(k)] == k)
            continue;
        T held = std::move(data[k]);
        qsizetype j = k;
        for (;;) {
            const qsizetype from = order[size_t(j)];
            order[size_t(j)] = j;
            if (from == k) {
                data[j] = std::move(held);
                break;
            }
            data[j] = std::move(data[from]);
            j = from;
        }
    }
}

template <typename T, typename Name>
QList<T> sorted(QList<T> items, bool descending, Name name) {
    // One key per element: comparing keys is far cheaper than collating the names each time.
    std::vector<qsizetype> order =
        SortKeys(items.size(), [&items, &name](qsizetype i) { return QString(name(items.at(i))); }).order();
    if (descending)
        std::reverse(order.begin(), order.end());
    permute(items, order);
    return items;
}

} // namespace NameOrder
