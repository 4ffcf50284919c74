#pragma once
// A Plex account sign-in PIN (read leniently, never written). Any thread.
#include "Core/LenientObject.h"

#include <QDateTime>
#include <algorithm>

struct PlexPin {
    qint64 id = 0;
    QString code;
    std::optional<QString> authToken; // present once the listener approved the sign-in
    std::optional<qint64> expiresIn;  // seconds the PIN lives, counted from the service's answer
    std::optional<QString> expiresAt; // the same as a time, ISO 8601

    // Asking is given up after the PIN's own lifetime, never later than this.
    static constexpr qint64 longestMs = 30 * 60 * 1000;
    // The lifetime of a PIN whose answer names none.
    static constexpr qint64 usualMs = 15 * 60 * 1000;

    static std::optional<PlexPin> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return PlexPin{o->int64(u"id").value_or(0), o->text(u"code"), o->str(u"authToken"), o->int64(u"expiresIn"),
                       o->str(u"expiresAt")};
    }

    // How long to keep asking about a PIN answered at `nowMs` (milliseconds since 1970): "expiresIn",
    // else the time left until "expiresAt", else the usual lifetime; at most `longestMs`. A PIN already
    // past its time gets 0.
    qint64 lifetimeMs(qint64 nowMs) const {
        std::optional<qint64> ms;
        if (expiresIn) // bounded before the product: any 64-bit number may arrive
            ms = std::clamp<qint64>(*expiresIn, 0, longestMs / 1000) * 1000;
        else if (expiresAt) {
            const QDateTime at = QDateTime::fromString(*expiresAt, Qt::ISODateWithMs);
            if (at.isValid())
                ms = at.toMSecsSinceEpoch() - nowMs;
        }
        return std::clamp<qint64>(ms.value_or(usualMs), 0, longestMs);
    }
};
