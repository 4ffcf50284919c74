// quavora-widgets: the mixer and mix widgets and the change-mix control, drawn from what the app
// publishes to the group directory and redrawn whenever it publishes again.
//   quavora-widgets [--kind mixer|mix --family small|medium|large|rect|circular] [--gallery]
//                   [--dark|--light]
// Without options: the medium mixer and the control.
#include "Core/ImageReading.h"
#include "Shared/SymbolMap.h"
#include "Shared/WidgetStore.h"
#include "Widgets/GroupFeed.h"
#include "Widgets/WidgetImages.h"
#include "Widgets/WidgetIntents.h"
#include "Widgets/WidgetViewModel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickView>
#include <QSystemTrayIcon>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <memory>
#include <vector>

// Nothing else here refers to the plugin, so when it is linked statically the linker could leave
// it out without this line.
Q_IMPORT_QML_PLUGIN(QuavoraWidgetsPlugin)

namespace {
const QUrl viewUrl(QStringLiteral("qrc:/QuavoraWidgets/qml/WidgetView.qml"));
const QUrl galleryUrl(QStringLiteral("qrc:/QuavoraWidgets/qml/Gallery.qml"));
const QUrl trayUrl(QStringLiteral("qrc:/QuavoraWidgets/qml/Tray.qml"));

// Gives back the exit code, so main() can print the reason and leave in one statement. 2 means a
// bad command line, 1 a view that did not load.
int usage(const QString &why) {
    std::fprintf(stderr, "quavora-widgets: %s\n", qPrintable(why));
    return 2;
}
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv); // Qt Widgets: the tray falls back to its own icon without a platform one
    ImageReading::install();
    QApplication::setApplicationName(QStringLiteral("quavora-widgets"));
    QApplication::setQuitOnLastWindowClosed(true);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quavora's desktop widgets"));
    parser.addHelpOption();
    const QCommandLineOption kindOption(QStringLiteral("kind"), QStringLiteral("mixer or mix"), QStringLiteral("kind"));
    const QCommandLineOption familyOption(
        QStringLiteral("family"), QStringLiteral("small, medium, large, rect or circular"), QStringLiteral("family"));
    const QCommandLineOption galleryOption(QStringLiteral("gallery"), QStringLiteral("Every widget at once"));
    const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("Dark colours"));
    const QCommandLineOption lightOption(QStringLiteral("light"), QStringLiteral("Light colours"));
    parser.addOptions({kindOption, familyOption, galleryOption, darkOption, lightOption});
    // Ends the program itself for --help or an unknown option.
    parser.process(app);

    // Without a flag the system palette decides: a window colour below half lightness means dark.
    // --light is looked at last, so it wins when both flags are given.
    bool dark = QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
    if (parser.isSet(darkOption))
        dark = true;
    if (parser.isSet(lightOption))
        dark = false;

    using Kind = WidgetViewModel::Kind;
    using Family = WidgetViewModel::Family;
    std::vector<std::pair<Kind, Family>> windows;
    const bool gallery = parser.isSet(galleryOption);
    bool control = false;
    if (gallery) {
        // The control needs a family as well. rect does not set its size, which windowSize() fixes
        // at 172 x 44, but it keeps showEmpty() false.
        windows = {{Kind::mixer, Family::medium}, {Kind::mixer, Family::large},  {Kind::mix, Family::small},
                   {Kind::mix, Family::rect},     {Kind::mix, Family::circular}, {Kind::control, Family::rect}};
    } else if (parser.isSet(kindOption) || parser.isSet(familyOption)) {
        const QString kindName = parser.value(kindOption);
        // A missing or misspelt kind becomes the mixer here, and the next check turns the misspelt
        // one away. So "--family small" alone is refused, because the mixer does not offer small,
        // while "--kind mix" alone opens the small mix.
        const Kind kind = kindName == QLatin1String("mix") ? Kind::mix : Kind::mixer;
        if (!kindName.isEmpty() && kindName != QLatin1String("mix") && kindName != QLatin1String("mixer"))
            return usage(QStringLiteral("--kind is mixer or mix"));
        const std::optional<Family> family =
            WidgetViewModel::family(parser.value(familyOption).isEmpty()
                                        ? (kind == Kind::mix ? QStringLiteral("small") : QStringLiteral("medium"))
                                        : parser.value(familyOption));
        if (!family || !WidgetViewModel::offers(kind, *family))
            return usage(QStringLiteral("the %1 widget comes as %2")
                             .arg(kindName.isEmpty() ? QStringLiteral("mixer") : kindName,
                                  kind == Kind::mix ? QStringLiteral("small, rect or circular")
                                                    : QStringLiteral("medium or large")));
        windows = {{kind, *family}};
    } else {
        // Also the case when only --dark or --light is given.
        windows = {{Kind::mixer, Family::medium}};
        control = true;
    }

    SymbolMap::loadFont();
    // The order of these locals matters, as they are destroyed in reverse: the views go before the
    // models they draw, the models before the intents they point to, and the intents last wait for
    // calls still queued.
    WidgetIntents intents;
    GroupFeed feed(WidgetStore::group());
    auto *images = new WidgetImages; // the engine owns it
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("widget"), images);

    std::vector<std::unique_ptr<WidgetViewModel>> models;
    for (const auto &[kind, family] : windows)
        models.push_back(std::make_unique<WidgetViewModel>(kind, family, dark, &intents));
    std::unique_ptr<WidgetViewModel> controlModel;
    if (control)
        controlModel = std::make_unique<WidgetViewModel>(Kind::control, Family::rect, dark, &intents);

    // The picture is set first: setEntry() raises the revision and emits changed(), and a view may
    // then ask the provider for the new URL at once, from another thread. In the other order it
    // could get the old picture under the new number.
    QObject::connect(&feed, &GroupFeed::entryChanged, &app, [&] {
        images->setArt(feed.entry().art);
        for (auto &m : models)
            m->setEntry(gallery ? MixerEntry::forGallery(feed.entry()) : feed.entry());
        if (controlModel)
            controlModel->setEntry(feed.entry());
    });
    // Comes after the connection, so a change it reports reaches the models, and before the views,
    // so they can start with that entry.
    feed.reload();

    std::vector<std::unique_ptr<QQuickView>> views;
    // Opens one window and tells whether its QML loaded; a view that failed is destroyed on
    // return, unseen. The initial properties must precede setSource(), which creates the root
    // object that takes them.
    auto show = [&](WidgetViewModel *vm, const QUrl &url, const QVariantMap &properties, const QString &title) {
        auto view = std::make_unique<QQuickView>(&engine, nullptr);
        view->setInitialProperties(properties);
        view->setSource(url);
        if (view->status() != QQuickView::Ready)
            return false;
        view->setTitle(title);
        if (vm) {
            // Equal minimum and maximum keep the user from resizing a widget. The gallery passes
            // no model and takes its size from its root item.
            view->setMinimumSize(vm->windowSize());
            view->setMaximumSize(vm->windowSize());
        } else {
            view->setResizeMode(QQuickView::SizeViewToRootObject);
        }
        view->show();
        views.push_back(std::move(view));
        return true;
    };

    if (gallery) {
        QVariantList list;
        for (auto &m : models)
            list << QVariant::fromValue<QObject *>(m.get());
        if (!show(nullptr, galleryUrl, {{QStringLiteral("models"), list}}, QStringLiteral("Quavora Widgets")))
            return 1;
    } else {
        for (auto &m : models)
            if (!show(m.get(), viewUrl, {{QStringLiteral("vm"), QVariant::fromValue<QObject *>(m.get())}},
                      m->kind() == QLatin1String("mixer") ? QStringLiteral("Stem Mixer") : QStringLiteral("Mix")))
                return 1;
    }

    // The control: in the tray where there is one, else a small button window.
    std::unique_ptr<QObject> tray;
    // Set only in the run without a chosen widget; the gallery has its control among the models.
    if (controlModel) {
        const QVariantMap props{{QStringLiteral("vm"), QVariant::fromValue<QObject *>(controlModel.get())}};
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            QQmlComponent component(&engine, trayUrl);
            // Gives null if the tray's QML has errors, so the control then opens as a window, just
            // as on a desktop without a tray. The component may end with this block: the object it
            // made belongs to `tray`.
            tray.reset(component.createWithInitialProperties(props));
        }
        if (!tray && !show(controlModel.get(), viewUrl, props, QStringLiteral("Change Mix")))
            return 1;
    }
    return app.exec();
}
