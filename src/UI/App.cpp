/*
 * Publishes the newest App through one global pointer for C++ and QML alike; a destroyed App
 * withdraws itself only if it is still the published one.
 */
#include "UI/App.h"
#include "Core/Delays.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace {
App *g_app = nullptr; // GUI thread
}

App::App(Services services, QObject *parent) : QObject(parent), s_(std::move(services)) { g_app = this; }

App::~App() {
    if (g_app == this)
        g_app = nullptr;
}

App *App::instance() { return g_app; }

App *App::create(QQmlEngine *, QJSEngine *) {
    Q_ASSERT(g_app);
    // Without this the QML engine could take ownership and delete the object.
    QJSEngine::setObjectOwnership(g_app, QJSEngine::CppOwnership);
    return g_app;
}

Delays &App::delays() const { return s_.delays ? *s_.delays : Delays::real(); }
