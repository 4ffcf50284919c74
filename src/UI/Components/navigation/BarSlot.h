#pragma once
// One item of the tab bar: a tab, or the now-playing deck. Any thread.
#include "Core/Tab.h"

struct BarSlot {
    bool deck = false;
    Tab::Value tab = Tab::Library; // when not the deck
    bool operator==(const BarSlot &) const = default;
};
