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
//
// A record read in bulk (thousands in one answer) names its fields in a LenientFields table instead: the
// object is walked once, where each key read above is a search of the object.
#include "Core/Lenient.h"

#include <QHash>
#include <QJsonObject>
#include <functional>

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

// A record's fields by key, each read as LenientObject reads it (a field whose key is absent keeps the
// record's default, which is the default of the reading above). Built once, used from any thread.
//     static const LenientFields<Entry> fields{{u"name", &Entry::name}, {u"size", &Entry::size}};
//     return fields.read(v);
template <typename T>
class LenientFields {
public:
    using Read = std::function<void(T &, const QJsonValue &)>;

    struct Field {
        Field(QStringView key, QString T::*m)
            : key(key.toString()),
              read([m](T &t, const QJsonValue &v) { t.*m = lenient::toStr(v).value_or(QString()); }) {}
        Field(QStringView key, std::optional<QString> T::*m)
            : key(key.toString()), read([m](T &t, const QJsonValue &v) { t.*m = lenient::toStr(v); }) {}
        Field(QStringView key, qint64 T::*m)
            : key(key.toString()), read([m](T &t, const QJsonValue &v) { t.*m = lenient::toInt64(v).value_or(0); }) {}
        Field(QStringView key, std::optional<qint64> T::*m)
            : key(key.toString()), read([m](T &t, const QJsonValue &v) { t.*m = lenient::toInt64(v); }) {}
        Field(QStringView key, std::optional<bool> T::*m)
            : key(key.toString()), read([m](T &t, const QJsonValue &v) { t.*m = lenient::toBool(v); }) {}
        Field(QStringView key, std::optional<double> T::*m)
            : key(key.toString()), read([m](T &t, const QJsonValue &v) { t.*m = lenient::toDouble(v); }) {}
        template <typename E>
        Field(QStringView key, QList<E> T::*m)
            : key(key.toString()), read([m](T &t, const QJsonValue &v) { t.*m = lenient::list<E>(v); }) {}
        // A list whose elements are read by `element` rather than by their own fromJson.
        template <typename E>
        Field(QStringView key, QList<E> T::*m, std::optional<E> (*element)(const QJsonValue &))
            : key(key.toString()),
              read([m, element](T &t, const QJsonValue &v) { t.*m = lenient::list<E>(v, element); }) {}

        QString key;
        Read read;
    };

    LenientFields(std::initializer_list<Field> fields) {
        for (const Field &f : fields)
            byKey_.insert(f.key, f.read);
    }

    // This table with `more` fields; a key given again is read the new way.
    LenientFields with(std::initializer_list<Field> more) const {
        LenientFields out = *this;
        for (const Field &f : more)
            out.byKey_.insert(f.key, f.read);
        return out;
    }

    // The record, or absent when the value is not an object.
    std::optional<T> read(const QJsonValue &v) const {
        if (!v.isObject())
            return std::nullopt;
        T out;
        read(v.toObject(), out);
        return out;
    }

    void read(const QJsonObject &object, T &out) const {
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const auto f = byKey_.constFind(it.key());
            if (f != byKey_.cend())
                (*f)(out, it.value());
        }
    }

private:
    QHash<QString, Read> byKey_;
};
