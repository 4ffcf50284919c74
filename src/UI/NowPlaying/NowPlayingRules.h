#pragma once
// The now-playing screen's rules for QML: layout, control measures, the karaoke step, speeds and the
// progress bar's geometry. GUI thread.
#include "UI/NowPlaying/ControlsMetrics.h"
#include "UI/NowPlaying/KaraokeStep.h"
#include "UI/NowPlaying/NowPlayingLayout.h"
#include "UI/NowPlaying/PanelActions.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Ui;

class NowPlayingRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("UI/Components/navigation/Ui.h")
public:
    using QObject::QObject;

    Q_INVOKABLE static NowPlayingLayout layout(double w, double h, bool docked, bool duo, bool folded, QSizeF artBox,
                                               double ctlH, bool art);
    Q_INVOKABLE static ControlsMetrics controls(double width, bool wide, bool docked, bool folded, bool duo, bool art);
    Q_INVOKABLE static KaraokeStep karaokeStep(bool karaokeOn, bool lyricsShown);
    Q_INVOKABLE static QVariantList speeds();
    Q_INVOKABLE static QString speedLabel(double x);

    Q_INVOKABLE static int barCount(double width);
    Q_INVOKABLE static double barX(int i, int n, double width);
    Q_INVOKABLE static QList<float> barValues(const QList<float> &e, int n);
    Q_INVOKABLE static double volumeScale(double level);
    Q_INVOKABLE static double fraction(qint64 positionMs, qint64 durationMs);
    Q_INVOKABLE static QString elapsed(qint64 positionMs);
    Q_INVOKABLE static QString remaining(qint64 positionMs, qint64 durationMs);
    Q_INVOKABLE static QString percent(double level);
    Q_INVOKABLE static QString levelSymbol(double level);

    // The deck's tab row: the tabs' natural widths and the width they may take give their spacing,
    // 22, else 14, else 18 in a row that scrolls (titles are never cut).
    static double deckTabSpacing(const QList<double> &tabWidths, double available);
    Q_INVOKABLE static double deckTabSpacing(const QVariantList &tabWidths, double available);
    static constexpr double deckTabScrollSpacing = 18;
    // Whether the program carries the component file `name` (a later part may add it).
    Q_INVOKABLE static bool bundled(const QString &name);
    // A drag on the queue panel's header closes it past 50 pt down.
    Q_INVOKABLE static bool queueHeaderCloses(double dy) { return dy > 50; }
    // A swipe on the mini player opens the now-playing screen past 30 pt up.
    Q_INVOKABLE static bool miniSwipeOpens(double dy) { return dy < -30; }

    // The screen's buttons (PanelActions): the panel after a panel button, the lit mixer button, the
    // output button, the artist line and the queue handle's swipe.
    Q_INVOKABLE static int show(Ui *ui, bool docked, int panel, int p) {
        return PanelActions::show(ui, docked, panel, p);
    }
    Q_INVOKABLE static bool mixerOn(bool docked, int panel, bool hasDeckTab, bool deck, int deckPage) {
        return PanelActions::mixerOn(docked, panel, hasDeckTab, deck, deckPage);
    }
    Q_INVOKABLE static void route(Ui *ui, bool docked) { PanelActions::route(ui, docked); }
    Q_INVOKABLE static bool openArtist(Ui *ui, const QString &key, const QString &name) {
        return PanelActions::openArtist(ui, key, name);
    }
    Q_INVOKABLE static bool handleSwipe(double dx, double dy, int panel, bool swipeUpQueue) {
        return PanelActions::handleSwipe(dx, dy, panel, swipeUpQueue);
    }
};
