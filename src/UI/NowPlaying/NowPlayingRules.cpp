/*
 * Gathers the now-playing screen's calculations behind one class. Most methods hand their
 * arguments straight to the layout, metrics, karaoke, speed or bar helpers and return the result
 * unchanged; the tab spacing and the resource check are worked out here. Nothing is stored between
 * calls.
 */
#include "UI/NowPlaying/NowPlayingRules.h"
#include "UI/NowPlaying/BarGeometry.h"
#include "UI/NowPlaying/PlaybackSpeeds.h"

#include <QFile>

NowPlayingLayout NowPlayingRules::layout(double w, double h, bool docked, bool duo, bool folded, QSizeF artBox,
                                         double ctlH, bool art) {
    return NowPlayingLayout::of(w, h, docked, duo, folded, artBox, ctlH, art);
}

ControlsMetrics NowPlayingRules::controls(double width, bool wide, bool docked, bool folded, bool duo, bool art) {
    return ControlsMetrics::of(width, wide, docked, folded, duo, art);
}

KaraokeStep NowPlayingRules::karaokeStep(bool karaokeOn, bool lyricsShown) {
    return KaraokeStep::of(karaokeOn, lyricsShown);
}

QVariantList NowPlayingRules::speeds() {
    // Wraps each speed in a QVariant and keeps the order of PlaybackSpeeds::all().
    QVariantList out;
    for (double s : PlaybackSpeeds::all())
        out << s;
    return out;
}

QString NowPlayingRules::speedLabel(double x) { return PlaybackSpeeds::label(x); }
int NowPlayingRules::barCount(double width) { return BarGeometry::count(width); }
double NowPlayingRules::barX(int i, int n, double width) { return BarGeometry::x(i, n, width); }
QList<float> NowPlayingRules::barValues(const QList<float> &e, int n) { return BarGeometry::values(e, n); }
double NowPlayingRules::volumeScale(double level) { return BarGeometry::volumeScale(level); }
double NowPlayingRules::fraction(qint64 positionMs, qint64 durationMs) {
    return BarGeometry::fraction(positionMs, durationMs);
}
QString NowPlayingRules::elapsed(qint64 positionMs) { return BarGeometry::elapsed(positionMs); }
QString NowPlayingRules::remaining(qint64 positionMs, qint64 durationMs) {
    return BarGeometry::remaining(positionMs, durationMs);
}
QString NowPlayingRules::percent(double level) { return BarGeometry::percent(level); }
QString NowPlayingRules::levelSymbol(double level) { return BarGeometry::levelSymbol(level); }

double NowPlayingRules::deckTabSpacing(const QList<double> &tabWidths, double available) {
    double sum = 0;
    for (double w : tabWidths)
        sum += w;
    // One gap fewer than tabs. The check keeps an empty list at 0 gaps instead of -1, which would
    // subtract a spacing.
    const double gaps = tabWidths.size() > 1 ? double(tabWidths.size() - 1) : 0.0;
    // Tries the wider spacing first. Three tabs of 80 need 284 at 22 and 268 at 14, so 300
    // available gives 22, 270 gives 14, and 260 fits neither.
    for (double spacing : {22.0, 14.0})
        if (sum + gaps * spacing <= available)
            return spacing;
    // Returned when even the tighter spacing is too wide, without checking that the tabs fit.
    return deckTabScrollSpacing;
}

bool NowPlayingRules::bundled(const QString &name) {
    // The ":/" prefix looks in the resources compiled into the program, not on disk. The name must
    // include any file extension.
    return QFile::exists(QStringLiteral(":/Quavora/NowPlaying/") + name);
}

double NowPlayingRules::deckTabSpacing(const QVariantList &tabWidths, double available) {
    QList<double> widths;
    // An entry that can't be converted to a number becomes 0 but still counts as a tab, with its
    // gap.
    for (const QVariant &w : tabWidths)
        widths << w.toDouble();
    // The QList<double> argument selects the overload above, so this doesn't call itself.
    return deckTabSpacing(widths, available);
}
