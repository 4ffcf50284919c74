#pragma once
// The offline response cache: the body of the last 2xx answer of each GET, one file per request,
// named by the SHA-256 of the request's key. Every instance over one directory shares its size
// accounting, so two request layers can use one directory. Any thread.
#include "Core/HttpRequest.h"
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class OfflineCache {
public:
    // Above this many bytes the oldest entries are removed until the cache is back under 3/4 of it.
    static constexpr qint64 defaultBudget = qint64(128) << 20;
    // No answer is larger (the HTTP layer's cap): a larger file under an answer's name is not read.
    static constexpr qint64 maxEntryBytes = qint64(64) << 20;

    explicit OfflineCache(QString dir, qint64 budgetBytes = defaultBudget);

    const QString &dir() const { return dir_; }

    // "GET <absolute URL>" plus "|X-Plex-Container-Start=<v>" and "|X-Plex-Container-Size=<v>" when
    // the request carries them; empty when the request is not cacheable (not GET, no URL, never-cache).
    static QByteArray key(const HttpRequest &request);
    // The entry's file for `request`, or empty.
    QString fileFor(const HttpRequest &request) const;

    std::optional<QByteArray> read(const QString &file) const;
    // Atomic replace; failures are ignored. Trims when the directory passes its budget.
    void write(const QString &file, const QByteArray &body);

    // Bytes the directory holds as far as this process knows (scans once).
    qint64 size();

private:
    struct Shared;
    static std::shared_ptr<Shared> sharedFor(const QString &dir);
    void scanLocked();
    void trimLocked();
    QString dir_;
    qint64 budget_;
    std::shared_ptr<Shared> shared_;
};
