#pragma once
// The tab a pushed page belongs to, so that a page whose subject is gone takes its own route out of its
// own tab, not the top of whichever tab is selected by then. GUI thread.
#include "Core/Tab.h"
#include "UI/Components/navigation/Route.h"

#include <optional>

class Ui;

class OwnRoute {
public:
    // The page's navigation state is known: the tab selected now is the page's, unless it already has one.
    void attach(Ui *ui);
    // The page is on show.
    void shown(Ui *ui);
    bool isShown() const { return shown_; }
    // Takes the last `route` out of the page's tab; nothing before the page knows its tab.
    void close(Ui *ui, const Route &route) const;

private:
    std::optional<Tab::Value> tab_;
    bool shown_ = false;
};
