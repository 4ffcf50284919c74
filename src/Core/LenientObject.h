#pragma once
// One JSON object read forgivingly, key by key (exact, case-sensitive keys). Any thread.
//
// A record reads itself like this; only the opening can fail, every field takes its default:
//     static std::optional<Entry> fromJson(const QJsonValue &v) {
//         const auto o = LenientObject::open(v);
//         if (!o)
//             return std::nullopt;
//         Entry e;
//         e.name = o->text(u"name");                    // empty when absent
//         e.size = o->int64(u"size").value_or(0);
//         e.files = o->list<EntryFile>(u"files");       // unreadable elements dropped
//         return e;
//     }
#include "Core/Lenient.h"

#include <QJsonObject>

class LenientObject {
public:
    explicit LenientObject(QJsonObject object) : object_(std::move(object)) {}

    // Opening is the one step of reading a record that can fail: the value must be a JSON object.
    static std::optional<LenientObject> open(const QJsonValue &v) {
        if (!v.isObject())
            return std::nullopt;
        return LenientObject(v.toObject());
    }

    std::optional<bool> boolean(QStringView key) const { return lenient::toBool(object_.value(key)); }
    std::optional<QString> str(QStringView key) const { return lenient::toStr(object_.value(key)); }
    std::optional<qint64> int64(QStringView key) const { return lenient::toInt64(object_.value(key)); }
    std::optional<double> real(QStringView key) const { return lenient::toDouble(object_.value(key)); }
    template <typename T>
    QList<T> list(QStringView key) const {
        return lenient::list<T>(object_.value(key));
    }

    // A text field whose default is the empty text.
    QString text(QStringView key) const { return str(key).value_or(QString()); }

    QJsonValue value(QStringView key) const { return object_.value(key); }
    const QJsonObject &object() const { return object_; }

private:
    QJsonObject object_;
};
