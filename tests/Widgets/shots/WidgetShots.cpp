// quavora-widget-shots <dir>: draws every widget family in each state, offscreen, as <family>-<state>.png,
// to be looked at (never compared).
#include "Shared/SymbolMap.h"
#include "Widgets/WidgetFixture.h"
#include "Widgets/WidgetImages.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuavoraWidgetsPlugin)

namespace {

// The gradient fills the whole opaque image first, then the disc blends over it. With alpha 90 of
// 255 the disc covers about 35 percent, so the gradient still shows through.
QImage picture() {
    QImage art(300, 300, QImage::Format_RGB32);
    QPainter p(&art);
    QLinearGradient g(0, 0, 300, 300);
    g.setColorAt(0, QColor(0xF2, 0x6B, 0x3A));
    g.setColorAt(1, QColor(0x4A, 0x2C, 0x8F));
    p.fillRect(art.rect(), g);
    p.setBrush(QColor(255, 255, 255, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(150, 150), 80, 80);
    return art;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quavora-widget-shots <dir>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Makes missing parent folders too. A failure here goes unreported until the first save below
    // cannot write.
    QDir().mkpath(out.path());
    SymbolMap::loadFont();
    WidgetFixture fixture;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    auto *images = new WidgetImages;
    // Set before the engine takes over the provider below; from then on the engine owns and
    // deletes it.
    images->setArt(picture());
    engine.addImageProvider(QStringLiteral("widget"), images);

    const MixerEntry sample = MixerEntry::sample();
    MixerEntry nothing;
    MixerEntry noStems = sample;
    noStems.snap.mix.clear();
    noStems.snap.next.clear();
    noStems.snap.stems.clear();
    MixerEntry muted = sample;
    // The edits below index stems 0 to 2, so the sample must hold at least three stems.
    muted.snap.stems[1].muted = true;
    muted.snap.mix = QStringLiteral("Custom Mix");
    MixerEntry soloed = sample;
    soloed.snap.stems[0].muted = false;
    soloed.snap.stems[2].solo = true;
    soloed.snap.mix = QStringLiteral("Custom Mix");
    MixerEntry six = sample;
    six.snap.stems << WidgetStem{QStringLiteral("guitar"), QStringLiteral("Guitar"), 0xFF8A5C, 0, 0, false, false}
                   << WidgetStem{QStringLiteral("piano"), QStringLiteral("Piano"), 0xB48CFF, 1, 156, false, false};
    MixerEntry art = sample;
    art.snap.art = QStringLiteral("thumb");
    art.art = picture();

    const QList<std::pair<QString, QString>> widgets{{"mixer", "medium"}, {"mixer", "large"},  {"mix", "small"},
                                                     {"mix", "rect"},     {"mix", "circular"}, {"control", "control"}};
    // Six widgets in nine states give 54 pictures. The file name holds the family and the state
    // but not the kind, so a family used by two kinds would overwrite its own pictures.
    const QList<std::tuple<QString, MixerEntry, bool>> states{
        {"sample", sample, false}, {"nothing", nothing, false}, {"nostems", noStems, false},
        {"muted", muted, false},   {"soloed", soloed, false},   {"dark", sample, true},
        {"six", six, false},       {"art-dark", art, true},     {"nothing-dark", nothing, true},
    };
    int written = 0;
    for (const auto &[kind, family] : widgets) {
        for (const auto &[state, entry, dark] : states) {
            WidgetViewModel *vm = fixture.make(kind, family, entry, dark);
            QQuickView view(&engine, nullptr);
            // Must come before setSource(): the root object is created there, and vm has to be set
            // while it is being built.
            view.setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue<QObject *>(vm)}});
            view.setSource(QUrl(QStringLiteral("qrc:/QuavoraWidgets/qml/WidgetView.qml")));
            // A qrc source loads at once, so a state other than Ready is a failure here, not a
            // load still under way.
            if (view.status() != QQuickView::Ready) {
                for (const QQmlError &e : view.errors())
                    std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
                return 1;
            }
            // The backdrop follows the dark flag, so transparent parts of a widget are seen
            // against a fitting colour.
            view.setColor(dark ? QColor(0x30, 0x30, 0x34) : QColor(0xC8, 0xC8, 0xCE));
            view.resize(vm->windowSize());
            view.show();
            // Lets the events queued by show() and resize() be handled before the window is
            // grabbed.
            QCoreApplication::processEvents();
            const QImage shot = view.grabWindow();
            const QString file = out.filePath(family + "-" + state + ".png");
            if (shot.isNull() || !shot.save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d shots in %s\n", written, qPrintable(out.path()));
    return 0;
}
