// Qt Quick tests of the shell: each file gets a fresh engine and a fresh fixture (`Fixture`).
#include "UI/Shell/QmlPlugins.h"
#include "support/ui/UiFixture.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>
#include <memory>

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void qmlEngineAvailable(QQmlEngine *engine) {
        fixture_.reset();
        fixture_ = std::make_unique<UiFixture>();
        fixture_->attach(engine);
    }
    void cleanupTestCase() { fixture_.reset(); }

private:
    std::unique_ptr<UiFixture> fixture_;
};

QUICK_TEST_MAIN_WITH_SETUP(quavora_ui, Setup)

#include "QuickTestMain.moc"
