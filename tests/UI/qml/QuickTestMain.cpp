// Qt Quick tests of the shell: each file gets a fresh engine and a fresh fixture (`Fixture`), and the
// click probe (`ClickProbe`). A QML warning or TypeError fails the test function it came in, and the run.
#include "ClickProbe.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/ui/UiFixture.h"

#include <QQmlEngine>
#include <QQmlError>
#include <QQuickStyle>
#include <QTest>
#include <QtQuickTest>
#include <cstdio>
#include <memory>

class Setup : public QObject {
    Q_OBJECT
public:
    QStringList warnings() { return std::exchange(warnings_, {}); }

public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void qmlEngineAvailable(QQmlEngine *engine) {
        // From the engine itself: the test log installs its message handler after the first engine, and
        // passes nothing on.
        connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &e : errors) {
                // Qt 6.4's own save dialog refuses a suggested name that is not a file yet; the name is
                // the listener's to keep, so the dialog's path is what must change, not the name.
                if (e.description().endsWith(QLatin1String("as a selected file because it doesn't exist")))
                    continue;
                const char *function = QTest::currentTestFunction();
                warnings_ << (function ? QString::fromLatin1(function) + QStringLiteral("(): ") : QString()) +
                                 e.toString();
                if (function)
                    QTest::qFail(qPrintable(QStringLiteral("a QML warning: ") + e.toString()), __FILE__, __LINE__);
            }
        });
        fixture_.reset();
        fixture_ = std::make_unique<UiFixture>();
        fixture_->attach(engine);
        static const int registered = qmlRegisterSingletonType<ClickProbe>(
            "QuavoraTest", 1, 0, "ClickProbe", [](QQmlEngine *, QJSEngine *) -> QObject * { return new ClickProbe; });
        Q_UNUSED(registered);
    }
    void cleanupTestCase() { fixture_.reset(); }

private:
    QStringList warnings_;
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
