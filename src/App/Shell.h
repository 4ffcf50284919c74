#pragma once
// The phone window over the composition root: the screens' App with the player and artwork ports,
// the window from Main.qml, and its scene phases. GUI thread.
#include "App/SceneLifecycle.h"

#include <QElapsedTimer>
#include <QObject>
#include <memory>

class App;
class AppGraph;
class ArtImages;
class LibraryFacts;
class PlayerPort;
class RadioPort;
class DownloadsPort;
class QQmlApplicationEngine;
class QQuickWindow;

class Shell : public QObject {
    Q_OBJECT
public:
    explicit Shell(AppGraph &graph, QObject *parent = nullptr);
    ~Shell() override;

    // Chooses the renderer (RendererChoice), the style and the import path that the window and the car
    // display need. Once per engine, before anything of it loads.
    static void configure(QQmlApplicationEngine &engine);
    // Starts compiling the window's types on the engine's loader thread and warms the fonts on the
    // pool, so both run while the services are built. Once per engine, after configure().
    static void prepare(QQmlApplicationEngine &engine);
    // Loads the window after prepare(); false when the interface failed to load.
    bool load(QQmlApplicationEngine &engine);
    App *app() const { return app_.get(); }
    QQuickWindow *window() const { return window_; }

signals:
    // The first frame whose selected tab root is on screen.
    void firstFrame();

private:
    AppGraph &graph_;
    std::unique_ptr<PlayerPort> player_;
    std::unique_ptr<RadioPort> radio_;
    std::unique_ptr<DownloadsPort> downloads_;
    std::unique_ptr<ArtImages> images_;
    std::unique_ptr<LibraryFacts> facts_;
    std::unique_ptr<App> app_;
    SceneLifecycle lifecycle_;
    QQuickWindow *window_ = nullptr;
    bool marked_ = false;
};
