#pragma once
// An internet radio station the listener entered; the "webStations" setting stores the list. Any thread.
#include "Core/RecordHash.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct WebStation {
    QString id;
    QString name;
    QString url;

    // Exactly the three keys.
    QJsonObject toJson() const;
    // Strict: all three keys present as texts.
    static std::optional<WebStation> fromJson(const QJsonValue &v);

    // The stored list: a compact JSON array. Reading fails as a whole when any element fails.
    static QByteArray encodeList(const QList<WebStation> &stations);
    static std::optional<QList<WebStation>> decodeList(const QByteArray &json);

    bool operator==(const WebStation &) const = default;
};

inline size_t qHash(const WebStation &s, size_t seed = 0) noexcept {
    return recordhash::fields(seed, s.id, s.name, s.url);
}
