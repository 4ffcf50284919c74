#include "Plex/JList.h"

#include "Core/LenientObject.h"
#include "Core/LenientTake.h"

namespace {
// The list in `v`, whose items are taken out of it as they are read: a value held nowhere else is let go
// item by item, so a large page's JSON and its records are never both held in full.
std::optional<JList> taken(QJsonValue v) {
    JList l;
    if (v.isArray()) {
        l.items = lenient::takeList<JItem>(std::move(v));
        l.total = l.items.size();
        return l;
    }
    if (!v.isObject())
        return std::nullopt;
    QJsonObject o = v.toObject();
    v = QJsonValue();
    l.items = lenient::takeList<JItem>(o.take(u"Items"));
    l.total = LenientObject(std::move(o)).int64(u"TotalRecordCount").value_or(l.items.size());
    return l;
}
} // namespace

std::optional<JList> JList::fromJson(const QJsonValue &v) { return taken(v); }

std::optional<JList> JList::decode(const QByteArray &body) {
    std::optional<Of<JItem>> read = decode<JItem>(body, &JItem::fromJson);
    if (!read)
        return std::nullopt;
    JList l;
    l.items = std::move(read->items);
    l.total = read->total;
    return l;
}

template <typename T>
std::optional<JList::Of<T>> JList::decode(const QByteArray &body, Read<T> read) {
    QJsonValue rest;
    std::optional<QList<T>> items = lenient::takeAnswer<T>(body, QLatin1String("Items"), read, rest);
    if (!items)
        return std::nullopt;
    Of<T> out;
    out.items = std::move(*items);
    out.total = rest.isObject() ? LenientObject(rest.toObject()).int64(u"TotalRecordCount").value_or(out.items.size())
                                : out.items.size();
    return out;
}

template std::optional<JList::Of<JItem>> JList::decode<JItem>(const QByteArray &, Read<JItem>);
template std::optional<JList::Of<Album>> JList::decode<Album>(const QByteArray &, Read<Album>);
template std::optional<JList::Of<Track>> JList::decode<Track>(const QByteArray &, Read<Track>);
template std::optional<JList::Of<Artist>> JList::decode<Artist>(const QByteArray &, Read<Artist>);
