#include "support/ui/UiFixture.h"
#include "Core/Settings.h"
#include "UI/App.h"
#include "UI/Overlays.h"
#include "UI/RootModel.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickWindow>

namespace {
UiFixture *g_fixture = nullptr;
QtMessageHandler g_previous = nullptr;
bool g_installed = false;
}

UiFixture::UiFixture(const QString &settingsDir, QObject *parent) : QObject(parent) {
    dir_ = settingsDir.isEmpty() ? temp_.path() : settingsDir;
    settings_ = std::make_unique<Settings>(dir_);
    App::Services s;
    s.settings = settings_.get();
    s.player = &player_;
    s.images = &images_;
    s.artUrl = [](const QString &thumb, int px) -> std::optional<QUrl> {
        return QUrl(QStringLiteral("http://127.0.0.1:1/art%1?px=%2").arg(thumb).arg(px));
    };
    s.hasSources = [this] { return sources_; };
    app_ = std::make_unique<App>(std::move(s));
    g_fixture = this;
}

UiFixture::~UiFixture() {
    if (g_fixture == this)
        g_fixture = nullptr;
}

void UiFixture::attach(QQmlEngine *engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    static const int registered = qmlRegisterSingletonType<UiFixture>(
        "QuavoraTest", 1, 0, "Fixture", [](QQmlEngine *, QJSEngine *) -> QObject * {
            QJSEngine::setObjectOwnership(g_fixture, QJSEngine::CppOwnership);
            return g_fixture; // the fixture of the engine being set up
        });
    Q_UNUSED(registered);
    if (!g_installed) {
        g_installed = true;
        g_previous = qInstallMessageHandler(&UiFixture::onMessage);
    }
}

void UiFixture::onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (g_fixture && type != QtDebugMsg && type != QtInfoMsg && !text.startsWith(QLatin1String("FAIL!"))) {
        g_fixture->warnings_ << text;
        emit g_fixture->warningsChanged();
    }
    if (g_previous)
        g_previous(type, context, text);
}

void UiFixture::clearWarnings() {
    warnings_.clear();
    emit warningsChanged();
}

void UiFixture::setTabLayout(const QString &text) { settings_->setTabLayout(text); }

void UiFixture::setTheme(const QString &theme, const QString &accent) {
    if (auto t = SettingEnums::fromRawValue<ThemeMode>(theme))
        settings_->setTheme(*t);
    if (auto a = SettingEnums::fromRawValue<Accent>(accent))
        settings_->setAccent(*a);
}

QUrl UiFixture::writePng(const QString &name) {
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 60));
    const QString path = dir_ + QLatin1Char('/') + name;
    img.save(path);
    return QUrl::fromLocalFile(path);
}

QUrl UiFixture::writeText(const QString &name) {
    const QString path = dir_ + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("just words\n");
    return QUrl::fromLocalFile(path);
}

Overlays *UiFixture::overlays() const {
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (RootModel *root = RootModel::of(qobject_cast<QQuickWindow *>(w)))
            return root->overlays();
    return nullptr;
}

void UiFixture::showActions(const QString &title, const QStringList &titles) {
    QList<SheetAction> items;
    for (const QString &t : titles) {
        SheetAction a;
        a.title = t;
        a.destructive = t.startsWith(QLatin1String("Delete"));
        a.run = [this] { ++runs_; };
        items << a;
    }
    if (Overlays *o = overlays())
        o->actions(title, items);
}

void UiFixture::showConfirm(const QString &title, const QString &button, bool destructive) {
    if (Overlays *o = overlays())
        o->confirm(title, QStringLiteral("This can't be undone."), button, destructive, [this] { ++runs_; });
}

void UiFixture::showPrompt(const QString &title, const QString &initial) {
    if (Overlays *o = overlays())
        o->prompt(title, std::nullopt, initial, QStringLiteral("Save"), QStringLiteral("Name"),
                  [this](const QString &text) { prompted_ << text; });
}

void UiFixture::pickPhoto() {
    if (Overlays *o = overlays())
        o->pickPhoto([this](const QByteArray &) { ++runs_; });
}

void UiFixture::showAddToPlaylist(const QString &title) {
    if (Overlays *o = overlays())
        o->addToPlaylist({Track{}}, title, std::nullopt);
}
