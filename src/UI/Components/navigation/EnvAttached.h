/*
 * Gives QML bindings one object whose properties follow the owner's window: rootChanged covers
 * everything read through the root model, and paletteChanged also fires when that model's colours
 * change.
 */
#pragma once
// What `Env.ui`, `Env.palette` and friends read: the root model of the item's window. GUI thread.
#include "UI/Components/navigation/RootModel.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/theme/Palette.h"
#include "UI/Components/theme/ThemeState.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class EnvAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(RootModel *root READ root NOTIFY rootChanged)
    Q_PROPERTY(Ui *ui READ ui NOTIFY rootChanged)
    Q_PROPERTY(Overlays *overlays READ overlays NOTIFY rootChanged)
    Q_PROPERTY(ThemeState *theme READ theme NOTIFY rootChanged)
    Q_PROPERTY(Palette palette READ palette NOTIFY paletteChanged)
public:
    explicit EnvAttached(QObject *owner);

    RootModel *root() const { return root_; }
    Ui *ui() const;
    Overlays *overlays() const;
    ThemeState *theme() const;
    Palette palette() const;

signals:
    void rootChanged();
    void paletteChanged();

private Q_SLOTS:
    // Must stay a slot, since the registry connection looks it up by name.
    void resolve();

private:
    // The constructor sets at most one of item_ and window_; an item is asked for its window on
    // each resolve.
    QPointer<QQuickItem> item_;
    QPointer<QQuickWindow> window_;
    QPointer<RootModel> root_;
    // Kept so that resolve() can drop the previous root's palette signal.
    QMetaObject::Connection paletteLink_;
};
