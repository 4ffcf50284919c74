/*
 * Flattens a list's sections into model rows and answers the view straight from the live
 * CarListItem objects. reset swaps the rows and listens to each item, so artwork set later reaches
 * the view as a change of one role.
 */
#include "System/CarRows.h"
#include "System/CarListTemplate.h"

void CarRows::reset(const QList<CarListSection> &sections) {
    beginResetModel();
    // The old items still await their deferred deletion; their late artwork must not reach this
    // model.
    for (const Row &r : rows_)
        QObject::disconnect(r.item, nullptr, this, nullptr);
    rows_.clear();
    // Sections A with two items and B with one give the headers A, empty, B. A section without
    // items adds no row, so its header isn't drawn.
    for (const CarListSection &s : sections)
        for (qsizetype i = 0; i < s.items.size(); ++i)
            rows_.append(Row{i == 0 ? s.header : QString(), s.items[i]});
    for (const Row &r : rows_) {
        CarListItem *item = r.item;
        // Artwork arrives after the row is made: only that row's image changes.
        connect(item, &CarListItem::imageChanged, this, [this, item] {
            for (int i = 0; i < rows_.size(); ++i)
                if (rows_[i].item == item)
                    emit dataChanged(index(i), index(i), {Image});
        });
    }
    endResetModel();
}

QVariant CarRows::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row &r = rows_[index.row()];
    switch (role) {
    case Header:
        return r.header;
    case Text:
        return r.item->text();
    case Detail:
        return r.item->detail();
    case Image:
        return r.item->image();
    case Accessory:
        return r.item->accessory();
    case Disclosure:
        return r.item->disclosure();
    case Playing:
        return r.item->playing();
    case Item:
        return QVariant::fromValue(static_cast<QObject *>(r.item));
    }
    return {};
}

QHash<int, QByteArray> CarRows::roleNames() const {
    return {{Header, "header"},       {Text, "text"},
            {Detail, "detail"},       {Image, "image"},
            {Accessory, "accessory"}, {Disclosure, "disclosure"},
            {Playing, "playing"},     {Item, "item"}};
}
