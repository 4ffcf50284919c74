#pragma once
// One window's shell state: the navigation state with its presenter, the palette, the bar, and the
// reactions to player messages, bar changes and scene phases. Items find it through `Env`.
// GUI thread.
#include "UI/Components/navigation/BarModel.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/theme/Palette.h"
#include "UI/Components/theme/ThemeState.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class Orientation;

class RootModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(Ui *ui READ ui CONSTANT)
    Q_PROPERTY(Overlays *overlays READ overlays CONSTANT)
    Q_PROPERTY(ThemeState *theme READ theme CONSTANT)
    Q_PROPERTY(BarModel *bar READ bar CONSTANT)
    Q_PROPERTY(Palette palette READ palette NOTIFY paletteChanged)
public:
    enum Phase { Active, Inactive, Background };
    Q_ENUM(Phase)

    // Over the installed App's services.
    explicit RootModel(QObject *parent = nullptr);
    ~RootModel() override;

    QQuickWindow *window() const { return window_; }
    void setWindow(QQuickWindow *window);
    Ui *ui() const { return ui_; }
    Overlays *overlays() const;
    ThemeState *theme() const { return theme_; }
    BarModel *bar() const { return bar_; }
    Palette palette() const;

    // Only changes count: active resumes the navigation state, background marks it away.
    Q_INVOKABLE void scenePhase(int phase);

    // The model of a window; null when it has none.
    static RootModel *of(QQuickWindow *window);
    // Announces every change of the window-to-model table.
    static QObject *registry();

signals:
    void windowChanged();
    void paletteChanged();

private:
    QPointer<QQuickWindow> window_;
    Orientation *orientation_;
    Ui *ui_;
    ThemeState *theme_;
    BarModel *bar_;
    int phase_ = -1;
};
