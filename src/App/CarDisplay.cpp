/*
 * Builds the car scene once from the graph's services and then opens and closes a QML window over
 * it on demand. open() makes a new controller and window each time, hands the controller to both
 * the QML and the scene, and shows the window. close() undoes this and is reached from a direct
 * call, from the destructor and from the window becoming hidden, so window_ doubles as the open
 * flag that makes a second call do nothing.
 */
#include "App/CarDisplay.h"
#include "App/AppGraph.h"
#include "App/CarTileProvider.h"
#include "Core/AppActivity.h"
#include "Core/Log.h"
#include "Playback/PlaybackManager.h"
#include "System/CarScene.h"
#include "System/HomeReach.h"
#include "System/PlaybackPlayerForCar.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cstdio>

CarDisplay::CarDisplay(AppGraph &graph, QQmlEngine &engine, QObject *parent)
    : QObject(parent), engine_(engine), player_(std::make_unique<PlaybackPlayerForCar>(
                                            graph.playback.get(), graph.nowPlaying.get(), graph.settings.get())) {
    // The lambdas below keep this raw pointer, so the graph must outlive the scene.
    HomeReach *reach = graph.reach.get();
    scene_ = std::make_unique<CarScene>(
        CarScene::Deps{.library = graph.car.get(),
                       .player = player_.get(),
                       .reach = CarLibrary::reachOf(reach),
                       .lastHome = [reach] { return reach->last(); },
                       .onHomeChange = [reach](std::function<void()> fn) { reach->onHomeChange(std::move(fn)); },
                       .setCar = [](bool on) { AppActivity::setCar(on); },
                       .limits = {},
                       .delays = nullptr});
    // The engine takes ownership of the provider, so it is never deleted here.
    engine_.addImageProvider(QStringLiteral("cartile"), new CarTileProvider);
}

CarDisplay::~CarDisplay() { close(); }

bool CarDisplay::open() {
    if (window_) {
        window_->raise();
        window_->requestActivate();
        return true;
    }
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/Quavora/Car/CarWindow.qml")));
    if (!component.isReady()) {
        // Qt 6.4 crashes in createWithInitialProperties on a component that did not load.
        const QString why = component.errorString();
        Log::e(QStringLiteral("car"), QStringLiteral("the car display failed to load: ") + why);
        std::fprintf(stderr, "quavora: the car display failed to load: %s\n", qPrintable(why));
        return false;
    }
    // The controller must exist before the window, which receives it as an initial property.
    ic_ = new CarInterfaceController(this);
    QObject *made =
        component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue<QObject *>(ic_)}});
    // The cast gives null both when creation failed and when the root object is no window;
    // deleting a null made is harmless.
    auto *window = qobject_cast<QQuickWindow *>(made);
    if (!window) {
        const QString why = component.errorString();
        Log::e(QStringLiteral("car"), QStringLiteral("the car display failed to load: ") + why);
        std::fprintf(stderr, "quavora: the car display failed to load: %s\n", qPrintable(why));
        delete made;
        delete ic_;
        return false;
    }
    window_ = window;
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            close();
    });
    scene_->connectCar(ic_);
    window->show();
    return true;
}

void CarDisplay::close() {
    if (!window_)
        return;
    QQuickWindow *window = window_;
    // Cleared first, so a nested call to close() returns at once.
    window_ = nullptr;
    scene_->disconnectCar();
    // Without this, hide() would fire visibleChanged and call close() again.
    window->disconnect(this);
    window->hide();
    // Deletion waits for the event loop, since close() may be running inside this window's own
    // signal.
    window->deleteLater();
    if (ic_)
        ic_->deleteLater();
}
