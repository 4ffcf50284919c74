// Qt Quick tests of the shell: each file gets a fresh engine and a fresh fixture (`Fixture`), and the
// click probe (`ClickProbe`). A QML warning or TypeError fails the test function it came in, and the run.
#include "ClickProbe.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/QmlWarnings.h"
#include "support/ui/UiFixture.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>
#include <cstdio>
#include <memory>

class Setup : public QObject {
    Q_OBJECT
public:
    QStringList warnings() { return warnings_ ? warnings_->take() : QStringList(); }

public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void qmlEngineAvailable(QQmlEngine *engine) {
        // After the test log's own handler, which would otherwise take the messages first.
        if (!warnings_)
            warnings_ = std::make_unique<QmlWarnings>(QmlWarnings::OnWarning::FailTestFunction);
        fixture_.reset();
        fixture_ = std::make_unique<UiFixture>();
        fixture_->attach(engine);
        static const int registered = qmlRegisterSingletonType<ClickProbe>(
            "QuavoraTest", 1, 0, "ClickProbe", [](QQmlEngine *, QJSEngine *) -> QObject * { return new ClickProbe; });
        Q_UNUSED(registered);
    }
    void cleanupTestCase() { fixture_.reset(); }

private:
    std::unique_ptr<QmlWarnings> warnings_;
    std::unique_ptr<UiFixture> fixture_;
};

int main(int argc, char **argv) {
    Setup setup;
    const int failed = quick_test_main_with_setup(argc, argv, "quavora_ui", nullptr, &setup);
    // Warnings outside any test function (loading a file, tearing its engine down) fail the run too.
    const QStringList warned = setup.warnings();
    for (const QString &text : warned)
        std::fprintf(stderr, "QML warning: %s\n", qPrintable(text));
    return failed != 0 ? failed : warned.isEmpty() ? 0 : 1;
}

#include "QuickTestMain.moc"
