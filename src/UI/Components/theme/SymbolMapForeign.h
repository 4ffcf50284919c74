#pragma once
// `SymbolMap` in QML: the icon table both programs share, as a singleton of this module. GUI thread.
#include "Shared/SymbolMap.h"

#include <QQmlEngine>

struct SymbolMapForeign {
    Q_GADGET
    QML_FOREIGN(SymbolMap)
    QML_NAMED_ELEMENT(SymbolMap)
    QML_SINGLETON
};
