/*
 * Turns window and application signals into one of three scene phases and runs work when the phase
 * changes. Each signal leads to recompute(), which derives the phase afresh, and setPhase() drops
 * repeats, so several signals for one change run the handler once.
 */
#include "App/SceneLifecycle.h"
#include "App/AppGraph.h"
#include "Core/AppActivity.h"
#include "Downloads/Downloads.h"
#include "EQ/EqController.h"
#include "Plex/PlexClient.h"

#include <QGuiApplication>
#include <QWindow>

const char *SceneConfiguration::forRole(const QString &role) { return role == QLatin1String("car") ? car : phone; }

SceneLifecycle::SceneLifecycle(AppGraph *graph, QObject *parent)
    : QObject(parent), graph_(graph), phase_(ScenePhase::Active) {}

ScenePhase SceneLifecycle::derive(bool visible, bool minimised, bool focused) {
    if (!visible || minimised)
        return ScenePhase::Background;
    return focused ? ScenePhase::Active : ScenePhase::Inactive;
}

void SceneLifecycle::watch(QWindow *window) {
    window_ = window;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &SceneLifecycle::recompute);
    connect(window, &QWindow::visibilityChanged, this, &SceneLifecycle::recompute);
    connect(window, &QWindow::windowStateChanged, this, &SceneLifecycle::recompute);
    connect(window, &QWindow::activeChanged, this, &SceneLifecycle::recompute);
    // The phase the window first appears with runs nothing: remember it without a handler run.
    phase_ = derive(window->isVisible(), window->windowState() & Qt::WindowMinimized, window->isActive());
    seenFirst_ = true;
}

void SceneLifecycle::recompute() {
    // The window is held by a guarded pointer, because application state signals can still arrive
    // after it is destroyed.
    if (!window_)
        return;
    // An active application counts as focus even when this window itself is not the active one.
    setPhase(derive(window_->isVisible(), window_->windowState() & Qt::WindowMinimized,
                    window_->isActive() || qGuiApp->applicationState() == Qt::ApplicationActive));
}

void SceneLifecycle::setPhase(ScenePhase phase) {
    if (seenFirst_ && phase == phase_)
        return;
    seenFirst_ = true;
    phase_ = phase;
    onPhase(phase);
    emit phaseChanged(phase);
}

void SceneLifecycle::onPhase(ScenePhase phase) {
    // An unfocused but visible window still counts as in use; only Background switches this off.
    AppActivity::setPhone(phase != ScenePhase::Background);
    if (phase != ScenePhase::Active)
        return;
    graph_->eq->refreshRoute();
    // Neither task is awaited nor cancelled by a later change.
    [](PlexClient *plex) -> QCoro::Task<> { co_await plex->reroute(QStringLiteral("foreground")); }(graph_->plex);
    // The pointer is a parameter and not a capture: the closure dies with this statement, while
    // parameters live on in the coroutine's frame.
    [](Downloads *d) -> QCoro::Task<> { co_await d->refresh(); }(graph_->downloads);
}
