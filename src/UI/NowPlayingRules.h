/*
 * Offers the screen's calculations to QML as static functions on a singleton. The class declares
 * no state, properties or signals, so a QML binding that calls one is evaluated again only when
 * something the binding itself reads, such as an argument, changes.
 */
#pragma once
// The now-playing screen's rules for QML: layout, control measures, the karaoke step, speeds and the
// progress bar's geometry. GUI thread.
#include "UI/ControlsMetrics.h"
#include "UI/KaraokeStep.h"
#include "UI/NowPlayingLayout.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class NowPlayingRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static NowPlayingLayout layout(double w, double h, bool docked, bool duo, bool folded,
                                               QSizeF artBox, double ctlH, bool art);
    Q_INVOKABLE static ControlsMetrics controls(double width, bool wide, bool docked, bool folded, bool duo,
                                                bool art);
    Q_INVOKABLE static KaraokeStep karaokeStep(bool karaokeOn, bool lyricsShown);
    Q_INVOKABLE static QVariantList speeds();
    Q_INVOKABLE static QString speedLabel(double x);

    // barX() and barValues() take the bar count as n. Pass the count for the same width, as
    // WaveformItem does with BarGeometry, or positions and values no longer belong to the same
    // bars.
    Q_INVOKABLE static int barCount(double width);
    Q_INVOKABLE static double barX(int i, int n, double width);
    Q_INVOKABLE static QList<float> barValues(const QList<float> &e, int n);
    Q_INVOKABLE static double volumeScale(double level);
    Q_INVOKABLE static double fraction(qint64 positionMs, qint64 durationMs);
    Q_INVOKABLE static QString elapsed(qint64 positionMs);
    Q_INVOKABLE static QString remaining(qint64 positionMs, qint64 durationMs);
    Q_INVOKABLE static QString percent(double level);
    Q_INVOKABLE static QString levelSymbol(double level);
};
