#include "Plex/JList.h"

#include "Core/LenientObject.h"

#include <QJsonDocument>

std::optional<JList> JList::fromJson(const QJsonValue &v) {
    JList l;
    if (v.isArray()) {
        l.items = lenient::list<JItem>(v);
        l.total = l.items.size();
        return l;
    }
    const auto o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    l.items = o->list<JItem>(u"Items");
    l.total = o->int64(u"TotalRecordCount").value_or(l.items.size());
    return l;
}

std::optional<JList> JList::decode(const QByteArray &body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isArray())
        return fromJson(doc.array());
    if (doc.isObject())
        return fromJson(doc.object());
    return std::nullopt;
}
