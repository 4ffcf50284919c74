#pragma once
// `Route.Artists` ... `Route.StemPlaylistPage` in QML. GUI thread.
#include "UI/Components/navigation/Route.h"

#include <QtQml/qqmlregistration.h>

namespace RouteEnums {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(Route)
QML_NAMED_ELEMENT(Route)
} // namespace RouteEnums
