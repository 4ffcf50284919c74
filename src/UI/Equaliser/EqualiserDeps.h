#pragma once
// What the equaliser screens' view models work with: the equaliser's controller and the clipboard its
// filters are copied through. GUI thread.
class ClipboardPort;
class EqController;

struct EqualiserDeps {
    EqController *equaliser = nullptr;  // the screens show nothing and change nothing when null
    ClipboardPort *clipboard = nullptr; // the system clipboard when null

    // The installed App's controller and clipboard; none without one.
    static EqualiserDeps fromApp();
    ClipboardPort &clipboardOrSystem() const;
};
