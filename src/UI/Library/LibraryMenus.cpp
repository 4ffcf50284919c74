/*
 * Builds the menu from a copy of the row's artist; no list or a row outside it gives null.
 */
#include "UI/Library/LibraryMenus.h"
#include "UI/Components/menus/MediaMenu.h"
#include "UI/Library/ArtistsModel.h"

SheetActionModel *LibraryMenus::artistRow(ArtistsModel *list, int row) {
    if (!list || row < 0 || row >= list->rowCount())
        return nullptr;
    const Artist a = list->artist(row);
    return made([a](const MediaMenu &m) { return m.artist(a); });
}
