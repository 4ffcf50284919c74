// Qt Quick tests of the widget views: every button into a recording intent client.
#include "Shared/SymbolMap.h"
#include "Widgets/WidgetFixture.h"
#include "Widgets/WidgetImages.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(QuavoraWidgetsPlugin)

class Setup : public QObject {
    Q_OBJECT
public slots:
    // Runs once the engine exists and before the test's QML is loaded, so the import path, image
    // provider and context property are there when bindings first ask for them.
    void qmlEngineAvailable(QQmlEngine *engine) {
        SymbolMap::loadFont();
        engine->addImportPath(QStringLiteral("qrc:/"));
        fixture_ = std::make_unique<WidgetFixture>();
        // The engine takes ownership of the provider and deletes it.
        engine->addImageProvider(QStringLiteral("widget"), new WidgetImages);
        // The context keeps a bare pointer; fixture_ stays the owner.
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), fixture_.get());
    }

private:
    std::unique_ptr<WidgetFixture> fixture_;
};

QUICK_TEST_MAIN_WITH_SETUP(quavora_widgets, Setup)

#include "QuickTestMain.moc"
