#pragma once
// One configured media server, as stored in the "servers" list. Any thread.
// Holds the server's access token: never log or print a record.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct MediaServer {
    enum class Kind { plex, jellyfin };

    QString id; // tag within the configured list; empty for the one untagged server
    Kind kind = Kind::plex;
    QString name;                           // display name; may be empty
    QString url;                            // base address in use now
    QString token;                          // access token; empty until signed in
    QString user;                           // signed-in user's name
    QString userId;                         // signed-in user's id on the server; may be empty
    QString machineId;                      // the server's own identifier; may be empty
    QStringList sections;                   // keys of the switched-on library sections, in stored order
    QString sectionTitles;                  // display text naming the switched-on sections
    std::optional<QStringList> connections; // candidate base addresses, best first

    // The name, or the kind's name when there is none.
    QString label() const;
    // A token and at least one switched-on section.
    bool ready() const { return !token.isEmpty() && !sections.isEmpty(); }

    static QString kindText(Kind kind);
    static std::optional<Kind> kindFromText(const QString &text);

    // Every field; `connections` only when present.
    QJsonObject toJson() const;
    // Strict: every key but `connections` present with its type, `kind` one of the stored texts.
    static std::optional<MediaServer> fromJson(const QJsonValue &v);

    // The stored list: a compact JSON array. Reading fails as a whole when any record fails.
    static QByteArray encodeList(const QList<MediaServer> &servers);
    static std::optional<QList<MediaServer>> decodeList(const QByteArray &json);

    bool operator==(const MediaServer &) const = default;
};

size_t qHash(const MediaServer &s, size_t seed = 0) noexcept;
