/*
 * Takes the controller and the clipboard from the App instance, leaving both pointers null without
 * one; a null clipboard later resolves to the system's.
 */
#include "UI/Equaliser/EqualiserDeps.h"
#include "UI/Components/services/App.h"
#include "UI/Components/services/ClipboardPort.h"

EqualiserDeps EqualiserDeps::fromApp() {
    EqualiserDeps d;
    if (const App *app = App::instance()) {
        d.equaliser = app->equaliser();
        d.clipboard = &app->clipboard();
    }
    return d;
}

ClipboardPort &EqualiserDeps::clipboardOrSystem() const { return clipboard ? *clipboard : ClipboardPort::system(); }
