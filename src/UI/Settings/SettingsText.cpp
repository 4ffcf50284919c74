/*
 * Turns plain values into the short texts of the settings pages. clean builds on trim, and the
 * version line without arguments collects the application's properties into a map for the version
 * that takes one. Apart from that line, made once and kept, nothing is remembered between calls.
 */
#include "UI/Settings/SettingsText.h"

#include <QCoreApplication>
#include <optional>

// Two indexes move inward until each meets a character to keep; text that is all blank ends with
// both at the same place and gives an empty string. A line break stops the walk, so "  a \n"
// becomes "a \n".
QString SettingsText::trim(const QString &text) {
    const auto blank = [](QChar c) {
        return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar::LineSeparator && c != QChar::ParagraphSeparator &&
               c != u'\v' && c != u'\f';
    };
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

QString SettingsText::clean(const QString &text) {
    QString out = trim(text);
    // The loop takes repeated slashes too: "host/a// " becomes "host/a".
    while (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

QString SettingsText::appVersion(const QVariantMap &info) {
    const auto text = [&info](const char *key) -> std::optional<QString> {
        // A missing key gives an invalid variant, which fails the type test just as a number does.
        // An empty string is still a text and is used as it is.
        const QVariant v = info.value(QLatin1String(key));
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        return v.toString();
    };
    const QString base = text("QuavoraVersionLabel").value_or(text("QuavoraVersion").value_or(QStringLiteral("1.0")));
    return base + QStringLiteral(" (") + text("QuavoraBuild").value_or(QStringLiteral("1")) + u')';
}

QString SettingsText::appVersion() {
    // Built on the first call, so the properties must be set before then; later changes don't
    // show.
    static const QString made = [] {
        QVariantMap info;
        if (const QCoreApplication *app = QCoreApplication::instance()) {
            for (const char *key : {"QuavoraVersionLabel", "QuavoraBuild"}) {
                const QVariant v = app->property(key);
                if (v.isValid())
                    info.insert(QLatin1String(key), v);
            }
            if (!QCoreApplication::applicationVersion().isEmpty())
                info.insert(QStringLiteral("QuavoraVersion"), QCoreApplication::applicationVersion());
        }
        return appVersion(info);
    }();
    return made;
}

QString SettingsText::musicDetail(const QList<MediaServer> &servers) {
    if (servers.isEmpty())
        return QStringLiteral("Add a Plex or Jellyfin server");
    QStringList labels;
    for (const MediaServer &s : servers)
        if (ready(s))
            labels << s.label();
    return labels.isEmpty() ? QStringLiteral("No libraries switched on") : labels.join(QStringLiteral(", "));
}

QString SettingsText::stemDetail(const StemServerStatus &status, const QLocale &locale) {
    switch (status.kind) {
    case StemServerStatus::Kind::online:
        return locale.toString(status.tracks) + QStringLiteral(" songs with stems");
    case StemServerStatus::Kind::offline:
        // Without saved tracks the count is left out.
        if (status.cachedTracks <= 0)
            return QStringLiteral("Can't reach it");
        return QStringLiteral("Can't reach it, ") + locale.toString(status.cachedTracks) +
               QStringLiteral(" songs saved");
    case StemServerStatus::Kind::unknown:
        return QStringLiteral("Checking\u2026");
    case StemServerStatus::Kind::off:
        break;
    }
    return QStringLiteral("Off, Plex only");
}

QString SettingsText::syncText(int saved, int unreachable) {
    // Three saved and one unreachable read "3 servers added or updated, 1 unreachable."
    if (saved == 0 && unreachable == 0)
        return QStringLiteral("No Plex servers on this account.");
    QString text = QString::number(saved) + QStringLiteral(" server") + (saved == 1 ? QString() : QStringLiteral("s")) +
                   QStringLiteral(" added or updated");
    if (unreachable == 0)
        return text + u'.';
    return text + QStringLiteral(", ") + QString::number(unreachable) + QStringLiteral(" unreachable.");
}
