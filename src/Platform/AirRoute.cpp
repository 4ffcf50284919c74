/*
 * Turns a session's current route, or a given list of name and type pairs, into one line of text;
 * the two session variants only collect pairs, and the list variant does the formatting, including
 * the empty case.
 */
#include "Platform/AirRoute.h"

#include "Platform/AudioSession.h"

#include <QStringList>

namespace AirRoute {

QString describe(const QList<QPair<QString, QString>> &outputs) {
    if (outputs.isEmpty())
        return QStringLiteral("none");
    QStringList parts;
    for (const auto &o : outputs)
        parts << o.first + QStringLiteral(" (") + o.second + QLatin1Char(')');
    return parts.join(QStringLiteral(", "));
}

QString describe() { return describeRoute(AudioSession::shared()); }

QString describeRoute(const AudioSession &session) {
    QList<QPair<QString, QString>> outputs;
    for (const AudioPort &p : session.currentRoute())
        outputs.append({p.portName, p.portType});
    return describe(outputs);
}

} // namespace AirRoute
