/*
 * Presents one filter of one profile for editing, looked up by the two ids. The model keeps copies
 * of the profile and the filter, and its getters read only those copies. Edits go the other way: a
 * setter changes a fresh copy and hands it to the controller, whose stateChanged signal brings the
 * result back through refresh(). Sheets and prompts answer later, so their callbacks check that
 * the model still exists. When the filter is gone while the page is shown, the page closes itself.
 */
#include "UI/Equaliser/EqFilterPageModel.h"
#include "Core/Assign.h"
#include "EQ/EqController.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Equaliser/EqFormat.h"
#include "UI/Equaliser/EqGeometry.h"

#include <QUuid>
#include <cstdio>

// Starts without a Ui; until setUi() supplies one, the sheets, prompts and menu do nothing.
EqFilterPageModel::EqFilterPageModel(QObject *parent) : EqFilterPageModel(EqualiserDeps::fromApp(), nullptr, parent) {}

EqFilterPageModel::EqFilterPageModel(EqualiserDeps deps, Ui *ui, QObject *parent)
    : QObject(parent), eq_(deps.equaliser), ui_(ui) {
    // The controller may be null; the page then shows no filter and its edits are ignored.
    if (eq_)
        connect(eq_, &EqController::stateChanged, this, &EqFilterPageModel::refresh);
    own_.attach(ui_);
}

void EqFilterPageModel::setUi(Ui *ui) {
    if (ui_ == ui)
        return;
    ui_ = ui;
    own_.attach(ui_);
    emit uiChanged();
}

void EqFilterPageModel::setProfileId(const QString &id) {
    // An unchanged id stops here, with no signal and no lookup.
    if (!assign(this, profileId_, id, &EqFilterPageModel::idsChanged))
        return;
    refresh();
}

void EqFilterPageModel::setFilterId(const QString &id) {
    if (!assign(this, filterId_, id, &EqFilterPageModel::idsChanged))
        return;
    refresh();
}

void EqFilterPageModel::refresh() {
    profile_ = eq_ && !profileId_.isEmpty() ? eq_->profile(profileId_) : std::nullopt;
    // Cleared before the search, so an id that is not found leaves no filter and position -1
    // instead of the previous result.
    filter_.reset();
    position_ = -1;
    if (profile_) {
        for (int i = 0; i < profile_->filters.size(); ++i) {
            if (profile_->filters[i].id == filterId_) {
                filter_ = profile_->filters[i];
                position_ = i;
                break;
            }
        }
    }
    emit changed();
    // The ids are set one at a time, so a lookup may fail in between. Only a page already on
    // screen closes over it.
    if (own_.isShown())
        closeIfGone();
}

QString EqFilterPageModel::title() const {
    // The position counts from 0 and the title from 1, so the filter at index 2 is titled with a
    // 3.
    return filter_ ? QString::number(position_ + 1) + QStringLiteral(". ") + EqFormat::typeName(filter_->type)
                   : QString();
}

QString EqFilterPageModel::typeName() const { return filter_ ? EqFormat::typeName(filter_->type) : QString(); }
// The curve is drawn as active only when both the equaliser and this filter are on.
bool EqFilterPageModel::curveOn() const { return eq_ && eq_->state().enabled && filterOn(); }
bool EqFilterPageModel::hasGain() const { return filter_ && filterType::hasGain(filter_->type); }
bool EqFilterPageModel::hasSlope() const { return filter_ && filterType::hasSlope(filter_->type); }
// Types without a slope show Q, and those with one show it only at 12 dB/oct, as the steeper
// slopes have a fixed response.
bool EqFilterPageModel::showQ() const { return filter_ && (!hasSlope() || filter_->slope == 12); }
QString EqFilterPageModel::freqText() const { return filter_ ? EqFormat::hz(filter_->freq) : QString(); }
QString EqFilterPageModel::gainText() const { return filter_ ? EqFormat::signedDb(filter_->gain) : QString(); }

QString EqFilterPageModel::qText() const {
    if (!filter_)
        return {};
    char buf[32];
    // Two decimals, so 1.414 reads 1.41.
    std::snprintf(buf, sizeof buf, "%.2f", double(filter_->q));
    return QString::fromLatin1(buf);
}

double EqFilterPageModel::freqPosition() const { return filter_ ? EqGeometry::freqPosition(filter_->freq) : 0; }
// Without a filter the gain slider rests in the middle, while the other two rest at their start.
double EqFilterPageModel::gainPosition() const { return filter_ ? EqGeometry::gainPosition(filter_->gain) : 0.5; }
double EqFilterPageModel::qPosition() const { return filter_ ? EqGeometry::qPosition(filter_->q) : 0; }

int EqFilterPageModel::slopeIndex() const {
    if (!filter_)
        return -1;
    for (int i = 0; i < int(slopes.size()); ++i)
        if (slopes[size_t(i)] == filter_->slope)
            return i;
    // A slope that is not in the list selects nothing.
    return -1;
}

// Uses the channel's enum number as the index, while setChannelIndex() picks from allCases, so the
// two agree only if that list is in enum order.
int EqFilterPageModel::channelIndex() const { return filter_ ? int(filter_->channel) : 0; }

QString EqFilterPageModel::curveFooter() const {
    return hasGain() ? QStringLiteral("Drag the handle: sideways for frequency, up and down for gain.")
                     : QStringLiteral("Drag the handle sideways to change the frequency.");
}

QString EqFilterPageModel::paramsFooter() const {
    if (!filter_)
        return {};
    // Tested first, because the hint about typing values would sit under a page that has no Q to
    // type.
    if (hasSlope() && filter_->slope != 12)
        return QStringLiteral("Steeper than 12 dB/oct is a Butterworth response, so there's no Q.");
    if (filter_->type == FilterType::AllPass)
        return QStringLiteral("An all-pass changes phase around its frequency, not level, so the curve stays flat.");
    return QStringLiteral("Tap a value to type it.");
}

QVariant EqFilterPageModel::chain() const {
    return QVariant::fromValue(profile_ ? profile_->chain() : QList<EqFilter>());
}
QVariant EqFilterPageModel::nodes() const {
    // The filters in list order, so the numbers on the curve's handles match the number in
    // title().
    return QVariant::fromValue(profile_ ? profile_->filters : QList<EqFilter>());
}
QVariant EqFilterPageModel::highlight() const { return filter_ ? QVariant::fromValue(*filter_) : QVariant(); }

// Common path of the slider, switch and prompt edits. The cached filter is left alone: the edit
// works on a copy, and the page shows the result once the controller reports it and refresh()
// reads it back.
void EqFilterPageModel::put(const std::function<void(EqFilter &)> &edit) {
    if (!eq_ || !filter_)
        return;
    EqFilter f = *filter_;
    edit(f);
    eq_->putFilter(profileId_, f);
}

void EqFilterPageModel::drag(double x, double y, double width, double height) {
    // The stored filter, not the rendered one: a drag event may come after it is gone.
    if (!eq_)
        return;
    const std::optional<EqProfile> p = eq_->profile(profileId_);
    if (!p)
        return;
    // Each filter is a copy, so the changes below reach the profile only through putFilter().
    for (EqFilter f : p->filters) {
        if (f.id != filterId_)
            continue;
        f.freq = EqGeometry::dragFreq(x, width);
        // A type without gain follows only the sideways movement and keeps its stored gain.
        if (filterType::hasGain(f.type))
            f.gain = EqGeometry::dragGain(y, height, curveRange);
        eq_->putFilter(profileId_, f);
        return;
    }
}

void EqFilterPageModel::setFreqPosition(double v) {
    put([v](EqFilter &f) { f.freq = EqGeometry::freqAt(v); });
}
void EqFilterPageModel::setGainPosition(double v) {
    put([v](EqFilter &f) { f.gain = EqGeometry::gainAt(v); });
}
void EqFilterPageModel::setQPosition(double v) {
    put([v](EqFilter &f) { f.q = EqGeometry::qAt(v); });
}
void EqFilterPageModel::setFilterOn(bool on) {
    put([on](EqFilter &f) { f.on = on; });
}

void EqFilterPageModel::setSlopeIndex(int i) {
    // An index outside the list is ignored, including the -1 that slopeIndex() gives for no match.
    if (i >= 0 && i < int(slopes.size()))
        put([i](EqFilter &f) { f.slope = slopes[size_t(i)]; });
}

void EqFilterPageModel::setChannelIndex(int i) {
    if (i >= 0 && i < int(eqChannel::allCases.size()))
        put([i](EqFilter &f) { f.channel = eqChannel::allCases[size_t(i)]; });
}

void EqFilterPageModel::setType(int type) {
    if (type < 0 || type >= int(filterType::allCases.size()))
        return;
    const FilterType t = filterType::allCases[size_t(type)];
    put([t](EqFilter &f) {
        // Switching to a notch starts it at a Q of 4, while choosing Notch again keeps the Q
        // already set. The test needs the old type, so it comes before the type is replaced.
        if (t == FilterType::Notch && f.type != FilterType::Notch)
            f.q = 4.0f;
        f.type = t;
    });
}

void EqFilterPageModel::typeSheet() {
    if (!ui_ || !filter_)
        return;
    // The sheet can outlast this page, so each action checks the guarded pointer before using the
    // model.
    QPointer<EqFilterPageModel> self(this);
    QList<SheetAction> items;
    for (int i = 0; i < int(filterType::allCases.size()); ++i) {
        const FilterType t = filterType::allCases[size_t(i)];
        SheetAction a;
        a.title = (t == filter_->type ? QStringLiteral("✓ ") : QString()) + EqFormat::typeName(t);
        // Keeps the index, not the filter, so the choice applies to the filter as it is when the
        // row is tapped.
        a.run = [self, i] {
            if (self)
                self->setType(i);
        };
        items << a;
    }
    ui_->overlays()->actions(QStringLiteral("Filter Type"), items);
}

void EqFilterPageModel::number(const QString &title, const QString &message, float value,
                               std::function<void(EqFilter &, float)> set) {
    if (!ui_ || !filter_)
        return;
    QPointer<EqFilterPageModel> self(this);
    ui_->overlays()->prompt(title, message, EqFormat::trimmed(value), QStringLiteral("Set"), QString(),
                            [self, set](const QString &t) {
                                // Text that does not parse as a number leaves the filter
                                // unchanged. The setter is held by value because this runs after
                                // number() has returned.
                                const std::optional<float> v = EqFormat::parseNumber(t);
                                if (self && v) // as typed: putFilter clamps it
                                    self->put([&](EqFilter &f) { set(f, *v); });
                            });
}

void EqFilterPageModel::freqPrompt() {
    // Checked here as well as in number(), because the current value is read for the argument
    // before that call.
    if (filter_)
        number(QStringLiteral("Frequency"), QStringLiteral("In Hz, 10 to 22000."), filter_->freq,
               [](EqFilter &f, float v) { f.freq = v; });
}

void EqFilterPageModel::gainPrompt() {
    if (filter_)
        number(QStringLiteral("Gain"), QStringLiteral("In dB, −24 to +24."), filter_->gain,
               [](EqFilter &f, float v) { f.gain = v; });
}

void EqFilterPageModel::qPrompt() {
    if (filter_)
        number(QStringLiteral("Q"), QStringLiteral("0.1 (broad) to 20 (narrow). One octave is 1.41."), filter_->q,
               [](EqFilter &f, float v) { f.q = v; });
}

void EqFilterPageModel::menu() {
    if (!ui_ || !filter_)
        return;
    QPointer<EqFilterPageModel> self(this);
    QList<SheetAction> items;
    SheetAction dup;
    dup.title = QStringLiteral("Duplicate");
    dup.icon = QStringLiteral("plus.square.on.square");
    dup.run = [self] {
        if (!self || !self->filter_ || !self->eq_)
            return;
        EqFilter copy = *self->filter_;
        // A new id makes the copy a filter of its own; with the old one it would stand for the
        // original.
        copy.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        // Stored before its page opens, since a page that cannot find its filter closes itself.
        self->eq_->putFilter(self->profileId_, copy);
        if (self->ui_)
            self->ui_->push(Route::eqFilterPage(self->profileId_, copy.id));
    };
    items << dup;
    SheetAction del;
    del.title = QStringLiteral("Delete Filter");
    del.icon = QStringLiteral("trash");
    del.destructive = true;
    del.run = [self] {
        // Nothing here closes the page: the controller's change signal leads to refresh(), which
        // finds the filter missing and closes it.
        if (self && self->eq_)
            self->eq_->removeFilter(self->profileId_, self->filterId_);
    };
    items << del;
    ui_->overlays()->actions(typeName() + QStringLiteral(" · ") + freqText(), items);
}

void EqFilterPageModel::appeared() {
    own_.shown(ui_);
    // The filter may have been removed while the page was not shown, when refresh() does not close
    // it.
    closeIfGone();
}

void EqFilterPageModel::closeIfGone() {
    // An empty profile id means the page has not been given its filter yet, which is no reason to
    // close.
    if (!filter_ && !profileId_.isEmpty())
        own_.close(ui_, Route::eqFilterPage(profileId_, filterId_));
}
