#pragma once
// Server-tagged keys: "<server id>~<key>" tells which configured server issued a key. Any thread.
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// An absent key stays absent; an empty server id leaves the key as it is; otherwise "<id>~<key>",
// without looking inside the key (a key that holds "~" is tagged again in front).
inline QString tagged(const QString &key, const QString &serverId) {
    if (serverId.isEmpty())
        return key;
    return serverId + u'~' + key;
}

inline std::optional<QString> tagged(const std::optional<QString> &key, const QString &serverId) {
    if (!key)
        return std::nullopt;
    return tagged(*key, serverId);
}

// The key as the server `serverId` knows it: the text after "<serverId>~" when it carries that tag, else
// the key unchanged (an empty id never tags).
inline QString untagged(const QString &key, const QString &serverId) {
    if (serverId.isEmpty() || key.size() <= serverId.size() || key[serverId.size()] != u'~' ||
        !key.startsWith(serverId))
        return key;
    return key.mid(serverId.size() + 1);
}

// Where a key goes, given the ids of the configured servers in their order: the first server whose
// non-empty id equals the text before the first "~" gets the text after it; any other key goes whole
// to the first server with the empty id. Absent when no server fits.
struct RoutedKey {
    qsizetype server = -1; // index into the ids given
    QString local;         // the key as that server knows it
};

inline std::optional<RoutedKey> routeKey(const QString &key, const QStringList &serverIds) {
    const qsizetype tilde = key.indexOf(u'~');
    if (tilde >= 0) {
        const QStringView tag = QStringView(key).left(tilde);
        for (qsizetype i = 0; i < serverIds.size(); ++i) {
            if (!serverIds[i].isEmpty() && serverIds[i] == tag)
                return RoutedKey{i, key.mid(tilde + 1)};
        }
    }
    const qsizetype untagged = serverIds.indexOf(QString());
    if (untagged < 0)
        return std::nullopt;
    return RoutedKey{untagged, key};
}
