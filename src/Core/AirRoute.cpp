#include "Core/AirRoute.h"

#include <QAudioDevice>
#include <QMediaDevices>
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

QString describe() {
    // The route plays through the default output; its device id stands for the port type.
    const QAudioDevice out = QMediaDevices::defaultAudioOutput();
    if (out.isNull())
        return describe(QList<QPair<QString, QString>>{});
    return describe({{out.description(), QString::fromUtf8(out.id())}});
}

} // namespace AirRoute
