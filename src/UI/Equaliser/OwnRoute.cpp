/*
 * Remembers the tab selected at the first attach with a Ui and removes routes from that tab.
 */
#include "UI/Equaliser/OwnRoute.h"
#include "UI/Components/navigation/Ui.h"

void OwnRoute::attach(Ui *ui) {
    if (ui && !tab_)
        tab_ = ui->tabValue();
}

void OwnRoute::shown(Ui *ui) {
    attach(ui);
    shown_ = true;
}

void OwnRoute::close(Ui *ui, const Route &route) const {
    if (ui && tab_)
        ui->removeRoute(*tab_, route);
}
