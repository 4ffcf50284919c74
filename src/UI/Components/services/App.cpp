#include "UI/Components/services/App.h"
#include "Core/Delays.h"
#include "UI/Components/services/ClipboardPort.h"
#include "UI/Components/services/NoLibraryFacts.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace {
App *g_app = nullptr; // GUI thread
}

App::App(Services services, QObject *parent) : QObject(parent), s_(std::move(services)) {
    if (!s_.facts) {
        noFacts_ = std::make_unique<NoLibraryFacts>();
        s_.facts = noFacts_.get();
    }
    g_app = this;
}

App::~App() {
    // A later App may have taken the pointer over; destroying the earlier one must not clear it.
    if (g_app == this)
        g_app = nullptr;
}

App *App::instance() { return g_app; }

App *App::create(QQmlEngine *, QJSEngine *) {
    Q_ASSERT(g_app);
    // Without this the QML engine would take ownership of the singleton and delete it.
    QJSEngine::setObjectOwnership(g_app, QJSEngine::CppOwnership);
    return g_app;
}

LibraryFacts *App::facts() const { return s_.facts; }

ClipboardPort &App::clipboard() const { return s_.clipboard ? *s_.clipboard : ClipboardPort::system(); }

Delays &App::delays() const { return s_.delays ? *s_.delays : Delays::real(); }

Delays &App::timers() { return instance() ? instance()->delays() : Delays::real(); }

std::function<QDateTime()> App::clock() const {
    if (s_.now)
        return s_.now;
    return [] { return QDateTime::currentDateTime(); };
}
