#pragma once
// `DeckPage.Stems` ... `DeckPage.Eq` in QML. GUI thread.
#include "UI/Components/navigation/DeckPage.h"

#include <QtQml/qqmlregistration.h>

namespace DeckPageEnums {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(DeckPage)
QML_NAMED_ELEMENT(DeckPage)
} // namespace DeckPageEnums
