// A band drag's cost per tick: the controller's setGain (publish with the anti-clip preamp on its 512-point
// grid), the curve's recompute (15 filters on the 200-point table, one of them right-channel, plus a
// highlighted filter) and a paint at 360 x 170, against a plain repaint of the same curve in the same
// run. Printed: p50 and p99 of both, and the ratio of the p99s. Goal: a tick's p99 well inside 8 ms.
#include "BenchMain.h"
#include "EQ/EqController.h"
#include "Platform/AudioSession.h"
#include "UI/Equaliser/EqCurve.h"
#include "UI/Equaliser/EqFormat.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    AudioSession session;
    session.injectOutputs(QList<AudioPort>{{AudioPort::builtInSpeaker, "Speakers", "speakers"}}, false);
    EqController eq(dir.path(), &session);
    const QString id = eq.active()->id;
    // Ten bands and five filters, one of them on the right channel only.
    eq.setGains(id, {3, 2, 1, 0.5f, -1, -2, 1, 2, 3, 4});
    const FilterType types[] = {FilterType::Peak, FilterType::LowShelf, FilterType::HighShelf, FilterType::Peak,
                                FilterType::Peak};
    for (int i = 0; i < 5; ++i) {
        EqFilter f = EqFormat::newFilter(types[i]);
        f.freq = 60.0f * float(i + 1) * float(i + 1);
        f.gain = float(i) - 2.5f;
        f.channel = i == 4 ? EqChannel::Right : EqChannel::Both;
        eq.putFilter(id, f);
    }
    EqCurve curve;
    curve.setSize(QSizeF(360, 170));
    curve.setRange(18);
    curve.setLabels(true);
    curve.setNodes(eq.active()->filters);
    curve.setHighlight(eq.active()->filters.first());
    QImage image(360, 170, QImage::Format_ARGB32_Premultiplied);

    const int n = 2000;
    std::vector<double> tick, plain;
    tick.reserve(n);
    plain.reserve(n);
    QElapsedTimer t;
    for (int i = 0; i < n; ++i) {
        t.start();
        eq.setGain(id, 3, float((i % 240) - 120) / 10.0f);
        curve.setChain(eq.active()->chain());
        curve.setPreampDb(eq.currentParams() ? eq.currentParams()->preampDb : 0);
        {
            image.fill(Qt::transparent);
            QPainter p(&image);
            curve.paint(&p);
        }
        tick.push_back(double(t.nsecsElapsed()) / 1e6);

        t.start();
        {
            image.fill(Qt::transparent);
            QPainter p(&image);
            curve.paint(&p);
        }
        plain.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double p99 = percentile(tick, 0.99), plain99 = percentile(plain, 0.99);
    std::printf("eq_curve: drag tick p50 %.3f ms p99 %.3f ms; plain repaint p50 %.3f ms p99 %.3f ms; ratio p99 %.2f\n",
                percentile(tick, 0.5), p99, percentile(plain, 0.5), plain99, p99 / plain99);
    std::printf("eq_curve: goal p99 < 4 ms: %s\n", p99 < 4.0 ? "met" : "missed");
    eq.waitForWrites();
    return 0;
}
