#pragma once
// The library lists' own menus beside the shared ones: an artist row of the artists list. GUI thread.
#include "UI/Components/menus/Menus.h"
#include "UI/Components/navigation/Ui.h" // the base class's inline ui() needs the whole type

class ArtistsModel;

class LibraryMenus : public Menus {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Library/ArtistsModel.h")
public:
    using Menus::Menus;

    Q_INVOKABLE SheetActionModel *artistRow(ArtistsModel *list, int row);
};
