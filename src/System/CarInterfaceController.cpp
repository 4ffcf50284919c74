/*
 * Keeps the car display's current templates and their lifetimes: a change adopts any newcomer,
 * releases what leaves, emits changed() and then runs the completion.
 */
#include "System/CarInterfaceController.h"

void CarInterfaceController::adopt(CarTemplate *t) {
    if (t && t->adoptable() && !t->parent())
        t->setParent(this);
}

void CarInterfaceController::release(CarTemplate *t) {
    // Deletion waits for the event loop, so a template can be removed from inside its own
    // callback.
    if (t && t->parent() == this)
        t->deleteLater();
}

void CarInterfaceController::setRoot(CarTemplate *root, bool, Done done) {
    adopt(root);
    CarTemplate *old = root_;
    for (const auto &t : stack_)
        release(t);
    stack_.clear();
    root_ = root;
    // Setting the same root again must not delete it.
    if (old != root)
        release(old);
    emit changed();
    if (done)
        done();
}

void CarInterfaceController::push(CarTemplate *t, bool, Done done) {
    adopt(t);
    stack_.append(t);
    emit changed();
    if (done)
        done();
}

void CarInterfaceController::pop(bool, Done done) {
    if (!stack_.isEmpty()) {
        release(stack_.takeLast());
        emit changed();
    }
    // Runs on an empty stack too, though changed() stays silent.
    if (done)
        done();
}

void CarInterfaceController::present(CarTemplate *t, bool, Done done) {
    adopt(t);
    if (presented_ != t)
        release(presented_);
    presented_ = t;
    emit changed();
    if (done)
        done();
}

void CarInterfaceController::dismiss(bool, Done done) {
    if (presented_) {
        release(presented_);
        presented_ = nullptr;
        emit changed();
    }
    if (done)
        done();
}
