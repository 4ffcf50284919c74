/*
 * Ties an attached object to the root model registered for its owner's window, and forwards that
 * model's palette changes. The constructor finds the item or window to follow; resolve() then runs
 * at once, when the item changes window, and when the registry changes.
 */
#include "UI/Components/navigation/EnvAttached.h"
#include "UI/Components/navigation/RootModel.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/theme/ThemeState.h"

#include <QQuickWindow>

EnvAttached::EnvAttached(QObject *owner) : QObject(owner) {
    // A popup or other non-item: the nearest item or window above it.
    for (QObject *o = owner; o; o = o->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(o)) {
            item_ = item;
            break;
        }
        if (auto *window = qobject_cast<QQuickWindow *>(o)) {
            window_ = window;
            break;
        }
    }
    if (item_)
        connect(item_, &QQuickItem::windowChanged, this, &EnvAttached::resolve);
    // Connected by name because registry() returns a plain QObject, and the class with the signal
    // is local to RootModel.cpp.
    connect(RootModel::registry(), SIGNAL(changed()), this, SLOT(resolve()));
    resolve();
}

void EnvAttached::resolve() {
    QQuickWindow *window = item_ ? item_->window() : window_.data();
    RootModel *root = RootModel::of(window);
    if (root == root_)
        return;
    disconnect(paletteLink_);
    root_ = root;
    if (root_)
        paletteLink_ = connect(root_, &RootModel::paletteChanged, this, &EnvAttached::paletteChanged);
    emit rootChanged();
    emit paletteChanged();
}

Ui *EnvAttached::ui() const { return root_ ? root_->ui() : nullptr; }
Overlays *EnvAttached::overlays() const { return root_ ? root_->overlays() : nullptr; }
ThemeState *EnvAttached::theme() const { return root_ ? root_->theme() : nullptr; }
// Without a root model, bindings still get a complete default palette.
Palette EnvAttached::palette() const { return root_ ? root_->palette() : Palette::of(ThemeMode::Black, Accent::Music); }
