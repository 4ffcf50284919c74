// The log viewer opening on a 512 KiB log, offscreen (software scene graph): from open() to the first
// frame drawn with the text, against a bare QTextDocument laying out the same text at the same width and
// font in the same run. Prints both medians and the ratio; goal: ready under 100 ms.
#include "Core/Log.h"
#include "FrameTimes.h"
#include "UI/Components/navigation/RootModel.h"
#include "UI/Settings/DiagnosticsModel.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/TestUtil.h"
#include "support/ui/UiFixture.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QQuickItem>
#include <QQuickView>
#include <QTextDocument>
#include <cstdio>
#include <vector>

namespace {

constexpr int width = 430, height = 932, rounds = 12;

const char *scene = R"(import QtQuick
import QtQuick.Controls
import Quavora.Settings
Item {
    property alias diagnostics: model
    property alias viewer: sheet
    DiagnosticsModel { id: model }
    LogViewer { id: sheet; diagnostics: model }
}
)";

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// Milliseconds from open() to the first frame after the text landed; -1 when it never came.
double openOnce(QQuickView &view, QObject *viewer, DiagnosticsModel *model) {
    bool landed = false, drawn = false;
    const auto text = QObject::connect(model, &DiagnosticsModel::textChanged, &view, [&] { landed = true; });
    const auto frame = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (landed)
            drawn = true;
    });
    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(viewer, "open");
    const bool ok = testutil::spinUntil([&] { return drawn; }, 10000);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QObject::disconnect(frame);
    QObject::disconnect(text);
    QMetaObject::invokeMethod(viewer, "close");
    testutil::spinUntil([&] { return !viewer->property("visible").toBool(); }, 5000);
    return ok ? ms : -1;
}

double layoutOnce(const QString &text) {
    QElapsedTimer t;
    t.start();
    QTextDocument doc;
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    doc.setDefaultFont(mono);
    doc.setDocumentMargin(12);
    doc.setTextWidth(width);
    doc.setPlainText(text);
    const QSizeF size = doc.documentLayout()->documentSize();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return size.height() > 0 ? ms : -1;
}

} // namespace

int main(int argc, char **argv) {
    DrawingBench bench(argc, argv);
    UiFixture fixture(bench.home());
    fixture.fillLog(512 * 1024 - 4096);
    QString text = Log::shared().read();

    const QString path = bench.home() + QStringLiteral("/LogViewerBench.qml");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(scene) < 0)
        return 1;
    f.close();
    QQuickView view;
    fixture.attach(view.engine());
    RootModel root;
    root.setWindow(&view);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(path));
    if (view.status() != QQuickView::Ready || !view.rootObject()) {
        std::fprintf(stderr, "log_viewer: the scene did not load\n");
        return 1;
    }
    view.resize(width, height);
    view.show();
    testutil::spinFor(200);
    QObject *viewer = view.rootObject()->property("viewer").value<QObject *>();
    auto *model = view.rootObject()->property("diagnostics").value<DiagnosticsModel *>();
    if (!viewer || !model)
        return 1;

    std::vector<double> opens, layouts;
    for (int i = 0; i < rounds; ++i) {
        // A new line each round, so the viewer lays out changed text, never the text it already holds.
        Log::shared().write(Log::Level::info, QStringLiteral("Bench"), QStringLiteral("round %1").arg(i));
        const double o = openOnce(view, viewer, model);
        text = Log::shared().read();
        const double l = layoutOnce(text);
        if (o < 0 || l < 0) {
            std::fprintf(stderr, "log_viewer: round %d did not finish\n", i);
            return 1;
        }
        opens.push_back(o);
        layouts.push_back(l);
    }
    const double open = median(opens), layout = median(layouts);
    std::printf("log_viewer: %lld bytes of log, %d rounds (medians)\n", qint64(text.toUtf8().size()), rounds);
    std::printf("  viewer open to first frame with text: %.1f ms (goal < 100)\n", open);
    std::printf("  bare QTextDocument layout, same text:  %.1f ms\n", layout);
    std::printf("  ratio viewer/layout: %.2f\n", layout > 0 ? open / layout : 0.0);
    return 0;
}
