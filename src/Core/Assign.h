#pragma once
// The observable write: a new value is stored and its change signal sent; an equal value sends nothing,
// so no binding or view redoes its work. `assign(this, tab_, tab, &Ui::tabChanged)`. The owner's thread.
#include <utility>

template <typename Owner, typename Base, typename T, typename V>
bool assign(Owner *owner, T &field, V &&value, void (Base::*changed)()) {
    if (field == value)
        return false;
    field = std::forward<V>(value);
    (owner->*changed)(); // a signal is a member function: this is `emit`
    return true;
}
