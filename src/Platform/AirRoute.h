#pragma once
// The current audio outputs as text, for the log's export header and route-change lines. GUI thread.
#include <QList>
#include <QPair>
#include <QString>

namespace AirRoute {
// Each output as "name (type)", joined with ", "; "none" when there is none.
QString describe();
// The same for given (name, type) pairs, in order.
QString describe(const QList<QPair<QString, QString>> &outputs);
}
