#include "Plex/JList.h"

#include "Core/LenientObject.h"
#include "Core/LenientTake.h"

#include <QJsonDocument>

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
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonValue v = doc.isArray() ? QJsonValue(doc.array()) : doc.isObject() ? QJsonValue(doc.object()) : QJsonValue();
    doc = QJsonDocument(); // the value is the one holder of the answer now
    return taken(std::move(v));
}
