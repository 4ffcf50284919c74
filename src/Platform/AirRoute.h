#pragma once
// The current audio outputs as text, for the log's export header and route-change lines. GUI thread.
#include <QList>
#include <QPair>
#include <QString>

class AudioSession;

namespace AirRoute {
// Each output of the current route as "name (type)", joined with ", "; "none" when there is none.
QString describe();
// The same for the route of `session`.
QString describeRoute(const AudioSession &session);
// The same for given (name, type) pairs, in order.
QString describe(const QList<QPair<QString, QString>> &outputs);
}
