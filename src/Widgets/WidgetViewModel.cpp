/*
 * Derives what a widget shows from its fixed kind, family and palette and from the last entry it
 * was given. New data comes in through setEntry(), which stores the entry, hands the snapshot to
 * the stem rows and emits changed(); the views then read the getters again, which work out their
 * answers from the stored entry at each call. Button calls leave through send() and alter no state
 * here, so the widget keeps its look until another entry is set.
 */
#include "Widgets/WidgetViewModel.h"
#include "Shared/IntentClient.h"
#include "Shared/SymbolMap.h"

#include <algorithm>

namespace {
QColor rgb(quint32 light, quint32 dark, bool isDark) {
    return QColor::fromRgb(QRgb(0xFF000000u | (isDark ? dark : light)));
}
} // namespace

QSize WidgetViewModel::size(Family family) {
    switch (family) {
    case Family::small:
        return {170, 170};
    case Family::medium:
        return {364, 170};
    case Family::large:
        return {364, 382};
    case Family::rect:
        return {172, 76};
    case Family::circular:
        return {76, 76};
    }
    return {};
}

std::optional<WidgetViewModel::Family> WidgetViewModel::family(const QString &name) {
    // Searches the spellings of name(), so a family added there must join this list too. The match
    // is exact: "Medium" gives nullopt.
    for (Family f : {Family::small, Family::medium, Family::large, Family::rect, Family::circular})
        if (WidgetViewModel::name(f) == name)
            return f;
    return std::nullopt;
}

QString WidgetViewModel::name(Family family) {
    switch (family) {
    case Family::small:
        return QStringLiteral("small");
    case Family::medium:
        return QStringLiteral("medium");
    case Family::large:
        return QStringLiteral("large");
    case Family::rect:
        return QStringLiteral("rect");
    case Family::circular:
        return QStringLiteral("circular");
    }
    return {};
}

bool WidgetViewModel::offers(Kind kind, Family family) {
    if (kind == Kind::mixer)
        return family == Family::medium || family == Family::large;
    if (kind == Kind::mix)
        return family == Family::small || family == Family::rect || family == Family::circular;
    // The control goes with any family, as windowSize() ignores the family for it.
    return true;
}

WidgetViewModel::WidgetViewModel(Kind kind, Family family, bool dark, IntentClient *client, QObject *parent)
    : QObject(parent), kind_(kind), family_(family), dark_(dark), client_(client) {}

void WidgetViewModel::setEntry(const MixerEntry &entry) {
    // The number is part of the picture's URL, and a URL that stays the same would not make the
    // view load again. Pictures are not compared, so setting the same one twice also counts up;
    // going from none to none does not.
    if (!entry.art.isNull() || !entry_.art.isNull())
        ++artRevision_; // a new picture, or none: the image source changes
    entry_ = entry;
    // Filled before changed() goes out, so whoever reacts to it finds rows and texts of the same
    // entry.
    stems_.setSnapshot(entry_.snap);
    emit changed();
}

QString WidgetViewModel::kind() const {
    switch (kind_) {
    case Kind::mixer:
        return QStringLiteral("mixer");
    case Kind::mix:
        return QStringLiteral("mix");
    case Kind::control:
        return QStringLiteral("control");
    }
    return {};
}

QColor WidgetViewModel::bg() const { return rgb(0xFFFFFF, 0x151518, dark_); }
QColor WidgetViewModel::panel() const { return rgb(0xEFEFF3, 0x26262B, dark_); }
QColor WidgetViewModel::well() const { return rgb(0xE2E2E8, 0x34343A, dark_); }
QColor WidgetViewModel::primary() const { return rgb(0x000000, 0xFFFFFF, dark_); }
QColor WidgetViewModel::secondary() const {
    QColor c = rgb(0x3C3C43, 0xEBEBF5, dark_);
    c.setAlphaF(0.6f);
    return c;
}

bool WidgetViewModel::showEmpty() const {
    switch (family_) {
    // A song without stems still has a title to show here, so only a missing title empties these
    // two. The small family needs stems, and the last two have their own words for both cases in
    // rectLine1() and rectLine2().
    case Family::medium:
    case Family::large:
        return entry_.snap.title.isEmpty();
    case Family::small:
        return !hasStems();
    case Family::rect:
    case Family::circular:
        return false;
    }
    return false;
}

QString WidgetViewModel::emptyIcon() const {
    return entry_.snap.title.isEmpty() ? QStringLiteral("music.note") : QStringLiteral("slider.vertical.3");
}

QString WidgetViewModel::emptyTitle() const {
    return entry_.snap.title.isEmpty() ? QStringLiteral("Nothing playing") : QStringLiteral("No stems");
}

QString WidgetViewModel::emptyMessage() const {
    return entry_.snap.title.isEmpty() ? QStringLiteral("Play a song in Quavora.")
                                       : QStringLiteral("Switch this song to Stems to mix it.");
}

QString WidgetViewModel::playIcon() const {
    return entry_.snap.playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

QString WidgetViewModel::pillText() const { return family_ == Family::medium ? mix() : next(); }

QString WidgetViewModel::pillIcon() const {
    return family_ == Family::medium ? QStringLiteral("chevron.right") : QStringLiteral("forward.fill");
}

int WidgetViewModel::knobSize() const {
    if (family_ == Family::large)
        return 50;
    return entry_.snap.stems.size() < 5 ? 42 : 34;
}

// The floor matters for the smallest knob: 0.085 x 34 = 2.89 becomes 3, while 42 gives 3.57 and 50
// gives 4.25.
double WidgetViewModel::knobStroke() const { return std::max(0.085 * knobSize(), 3.0); }

int WidgetViewModel::columns() const {
    const int n = int(entry_.snap.stems.size());
    // Up to four stems share one row; from five on there are three columns, so 6 stems make two
    // rows. Without stems the result is 1, never a grid of zero columns.
    if (family_ == Family::large)
        return std::max(1, n < 5 ? n : 3);
    return std::max(1, n); // medium: all in one row
}

QString WidgetViewModel::artSource() const {
    if (entry_.art.isNull())
        return {};
    return QStringLiteral("image://widget/art/%1").arg(artRevision_);
}

QString WidgetViewModel::rectLine1() const { return hasStems() ? mix() : QStringLiteral("Quavora"); }

QString WidgetViewModel::rectLine2() const {
    if (hasStems())
        return QStringLiteral("Tap for ") + next();
    return entry_.snap.title.isEmpty() ? QStringLiteral("Nothing playing") : QStringLiteral("No stems");
}

void WidgetViewModel::send(const MixAction &action) {
    if (client_)
        client_->send(action); // unanswered: nothing happens, the widget keeps what it shows
}

void WidgetViewModel::mute(const QString &stem) { send(MixAction::mute(stem)); }
void WidgetViewModel::nudge(const QString &stem, int steps) { send(MixAction::nudge(stem, steps)); }
void WidgetViewModel::cycle() { send(MixAction::cycle()); }
void WidgetViewModel::playPause() { send(MixAction::playPause()); }

QString WidgetViewModel::glyph(const QString &symbol) const {
    static SymbolMap map; // the program's one icon table
    return map.glyph(symbol);
}
