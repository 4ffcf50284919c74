/*
 * Presents the active equaliser profile as a ten-row list plus properties, and turns the user's
 * controls into controller calls. Data flows one way round: a setter or sheet action calls the
 * controller, and the model's own copy changes when one of the controller's signals runs
 * refresh(), which replaces active_ and preamp_ and then notifies the views. The sheets build
 * lists of closures that run later, so these capture ids, copies and QPointers instead of
 * references into the current state. Without a controller there are no rows and the controls do
 * nothing; without a Ui the sheets and the navigation do nothing.
 */
#include "UI/Equaliser/EqScreenModel.h"
#include "Core/Assign.h"
#include "Dsp/EqMath.h"
#include "EQ/EqController.h"
#include "EQ/EqPresets.h"
#include "EQ/RouteLabel.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Equaliser/EqFormat.h"
#include "UI/Equaliser/EqGeometry.h"

#include <cmath>

EqScreenModel::EqScreenModel(QObject *parent) : EqScreenModel(EqualiserDeps::fromApp(), nullptr, parent) {}

EqScreenModel::EqScreenModel(EqualiserDeps deps, Ui *ui, QObject *parent)
    : QAbstractListModel(parent), eq_(deps.equaliser), ui_(ui) {
    // A null controller is allowed: nothing is connected and refresh() leaves active_ empty.
    if (eq_) {
        connect(eq_, &EqController::stateChanged, this, &EqScreenModel::refresh);
        connect(eq_, &EqController::activeChanged, this, &EqScreenModel::refresh);
        connect(eq_, &EqController::deviceChanged, this, &EqScreenModel::refresh);
    }
    // The signals report later changes only, so the starting state has to be read here.
    refresh();
}

void EqScreenModel::setUi(Ui *ui) { assign(this, ui_, ui, &EqScreenModel::uiChanged); }

const QStringList &EqScreenModel::captions() {
    static const QStringList c = {"31", "62", "125", "250", "500", "1K", "2K", "4K", "8K", "16K"};
    return c;
}

float EqScreenModel::effectivePreamp(const EqState &state, const EqProfile &profile) {
    // The automatic part is computed from the filter chain together with the profile's own preamp
    // and then added to that preamp; with antiClip off the result is profile.preamp alone.
    return profile.preamp + (state.antiClip ? EqMath::autoPreampDb(profile.chain(), profile.preamp) : 0.0f);
}

QColor EqScreenModel::kindColor(DeviceKind kind) {
    switch (kind) {
    case DeviceKind::wired:
    case DeviceKind::car:
        return QColor(0x34C759);
    case DeviceKind::bluetooth:
        return QColor(0x007AFF);
    case DeviceKind::usb:
        return QColor(0xFF9500);
    case DeviceKind::hdmi:
        return QColor(0x5856D6);
    case DeviceKind::speaker:
    case DeviceKind::other:
        break;
    }
    // Speaker and other leave the switch by break and share this grey.
    return QColor(0x8E8E93);
}

// Swaps in the controller's current profile and works out what the views must be told. There are
// ten rows with a profile and none without, so either the rows vanish, they appear, or the same
// ten are compared band by band. Switching from one profile to another takes the last path, which
// keeps the rows in place and leaves equal bands alone.
void EqScreenModel::refresh() {
    std::optional<EqProfile> next = eq_ ? eq_->active() : std::nullopt;
    const std::optional<EqProfile> old = std::exchange(active_, next);
    preamp_ = active_ && eq_ ? effectivePreamp(eq_->state(), *active_) : 0.0f;
    const int was = old ? 10 : 0, now = active_ ? 10 : 0;
    if (was > now) {
        beginRemoveRows({}, 0, was - 1);
        endRemoveRows();
    } else if (now > was) {
        beginInsertRows({}, 0, now - 1);
        endInsertRows();
    } else if (now) {
        // If only band 3 goes from 0 to 2.5 dB, a single dataChanged for row 3 goes out.
        // CaptionRole is not listed because a row's caption does not depend on the profile.
        for (int i = 0; i < 10; ++i)
            if (old->gains.value(i) != active_->gains.value(i))
                emit dataChanged(index(i), index(i), {GainRole, ValueRole, TextRole, AccentRole});
    }
    // Sent on each refresh, even when no band moved, because the switches, output, names and
    // preamp behind the properties are not compared one by one.
    emit changed();
}

// A valid parent gets no rows because the list is flat: the bands have no children.
int EqScreenModel::rowCount(const QModelIndex &parent) const { return parent.isValid() || !active_ ? 0 : 10; }

QVariant EqScreenModel::data(const QModelIndex &index, int role) const {
    if (!active_ || !index.isValid() || index.row() >= 10)
        return {};
    // QList::value gives 0 for a position past the end, so a profile with fewer than ten gains
    // reads as flat there.
    const float g = active_->gains.value(index.row());
    switch (role) {
    case GainRole:
        return g;
    case ValueRole:
        // The slider position for ±12 dB, the inverse of EqGeometry::bandDb: 6 dB gives 0.5 and -3
        // dB gives -0.25.
        return double(g) / 12.0;
    case TextRole:
        return EqFormat::db(g);
    case AccentRole:
        return std::fabs(g) > 0.05f;
    case CaptionRole:
        return captions().value(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> EqScreenModel::roleNames() const {
    return {
        {GainRole, "gain"}, {ValueRole, "value"}, {TextRole, "text"}, {AccentRole, "accent"}, {CaptionRole, "caption"}};
}

bool EqScreenModel::on() const { return eq_ && eq_->state().enabled; }
bool EqScreenModel::antiClip() const { return eq_ && eq_->state().antiClip; }
// Counts as automatic without a controller, unlike the two switches above, which then read as off.
bool EqScreenModel::automatic() const { return !eq_ || eq_->state().automatic; }

QString EqScreenModel::header() const {
    if (!active_)
        return {};
    return automatic() ? active_->name : active_->name + QStringLiteral(" (manual)");
}

QString EqScreenModel::outputLabel() const { return eq_ ? eq_->device().label() : QString(); }

QString EqScreenModel::outputValue() const {
    // This is the profile found for the current output, which can differ from the active one while
    // a profile is pinned by hand.
    const std::optional<EqProfile> linked = eq_ ? eq_->profileFor(eq_->device()) : std::nullopt;
    return linked ? linked->name : QStringLiteral("Default");
}

QString EqScreenModel::outputIcon() const {
    return RouteLabel::symbolOf(eq_ ? eq_->device().kind() : DeviceKind::speaker);
}

QColor EqScreenModel::outputColor() const { return kindColor(eq_ ? eq_->device().kind() : DeviceKind::speaker); }

QString EqScreenModel::modeFooter() const {
    return automatic() ? QStringLiteral("Switches profile when you change headphones or speakers.")
                       : QStringLiteral("Keeps the profile you picked on every output.");
}

// Without a profile the views get an empty filter list, not an invalid variant, so they can draw
// it the same way.
QVariant EqScreenModel::chain() const { return QVariant::fromValue(active_ ? active_->chain() : QList<EqFilter>()); }

QString EqScreenModel::preampText() const {
    // Tests the effective preamp, anti-clipping included; anything that would round to 0.0 at one
    // decimal, such as -0.04, reads as off.
    return std::fabs(preamp_) >= 0.05f ? EqFormat::db(preamp_) + QStringLiteral(" dB") : QStringLiteral("off");
}

QString EqScreenModel::filtersValue() const {
    if (!active_ || active_->filters.isEmpty())
        return QStringLiteral("None");
    // Only enabled filters count, so a profile with three filters that are all switched off shows
    // "0 on", while "None" means it has no filters.
    int on = 0;
    for (const EqFilter &f : active_->filters)
        on += f.on ? 1 : 0;
    return QString::number(on) + QStringLiteral(" on");
}

QString EqScreenModel::presetsValue() const {
    // Reads the first two entries directly, so the preset table must hold at least two.
    return QLatin1String(EqPresets::EQ_PRESETS[0].name) + QStringLiteral(", ") +
           QLatin1String(EqPresets::EQ_PRESETS[1].name) + QStringLiteral("…");
}

QStringList EqScreenModel::profileNames() const {
    QStringList out;
    if (eq_)
        for (const EqProfile &p : eq_->state().profiles)
            out << p.name;
    return out;
}

int EqScreenModel::activeIndex() const {
    if (!eq_ || !active_)
        return -1;
    // Matches by id because names may repeat. The index follows the order of profileNames(), which
    // walks the same list.
    const QList<EqProfile> &ps = eq_->state().profiles;
    for (int i = 0; i < ps.size(); ++i)
        if (ps[i].id == active_->id)
            return i;
    return -1;
}

QStringList EqScreenModel::presetNames() const {
    QStringList out;
    for (const EqPreset &p : EqPresets::EQ_PRESETS)
        out << QString::fromUtf8(p.name);
    return out;
}

void EqScreenModel::refreshRoute() {
    if (eq_)
        eq_->refreshRoute();
}

void EqScreenModel::setOn(bool on) {
    if (eq_)
        eq_->setEnabled(on);
}

void EqScreenModel::setAntiClip(bool on) {
    if (eq_)
        eq_->setAntiClip(on);
}

void EqScreenModel::setAutomatic(bool on) {
    if (eq_)
        eq_->setAutomatic(on);
}

void EqScreenModel::setBand(int band, double value) {
    // The band is checked here since QML supplies it. A value of 0.25 becomes 3.0 dB; the row
    // itself moves when the controller signals the change.
    if (eq_ && active_ && band >= 0 && band < 10)
        eq_->setGain(active_->id, band, EqGeometry::bandDb(value));
}

void EqScreenModel::loadPreset(int index) {
    if (eq_ && active_ && index >= 0 && index < int(EqPresets::EQ_PRESETS.size())) {
        const EqPreset &p = EqPresets::EQ_PRESETS[size_t(index)];
        // Passes the whole set of gains in one call instead of ten setBand() steps.
        eq_->setGains(active_->id, QList<float>(p.gains.begin(), p.gains.end()));
    }
}

void EqScreenModel::pinId(const QString &id) {
    if (eq_)
        eq_->select(id);
}

// The row is resolved against the controller's list at the moment of the call; a row outside it is
// ignored.
void EqScreenModel::pin(int row) {
    if (eq_ && row >= 0 && row < eq_->state().profiles.size())
        pinId(eq_->state().profiles[row].id);
}

void EqScreenModel::deviceSheet() {
    if (!eq_ || !ui_)
        return;
    // Fixed when the sheet opens: the choice applies to the output named in the sheet's title even
    // if the route changes before the tap.
    const OutputDevice device = eq_->device();
    QPointer<EqController> eq = eq_;
    QList<SheetAction> items;
    SheetAction def;
    def.title = QStringLiteral("Use Default");
    def.run = [eq, device] {
        if (!eq)
            return;
        for (const EqProfile &p : eq->state().profiles)
            if (p.devices.contains(device))
                eq->link(p.id, device, false);
    };
    items << def;
    for (const EqProfile &p : eq_->state().profiles) {
        SheetAction a;
        a.title = p.name;
        // The QPointer turns null if the controller is destroyed while the sheet is still open,
        // and the tap then does nothing.
        a.run = [eq, id = p.id, device] {
            if (eq)
                eq->link(id, device, true);
        };
        items << a;
    }
    ui_->overlays()->actions(QStringLiteral("Profile for ") + device.label(), items);
}

void EqScreenModel::profilesSheet() {
    if (!eq_ || !ui_ || !active_)
        return;
    const OutputDevice device = eq_->device();
    // A copy, because refresh() may replace active_ while the sheet is open; a new profile then
    // still starts from the curve that was active at opening.
    const EqProfile active = *active_;
    QPointer<EqScreenModel> self(this);
    QList<SheetAction> items;
    for (const EqProfile &p : eq_->state().profiles) {
        // Builds titles such as "✓ Studio · Speaker, Car": a tick for the active profile, then the
        // outputs linked to it.
        QString title = (p.id == active.id ? QStringLiteral("✓ ") : QString()) + p.name;
        if (!p.devices.isEmpty()) {
            QStringList names;
            for (const OutputDevice &d : p.devices)
                names << d.label();
            title += QStringLiteral(" · ") + names.join(QStringLiteral(", "));
        }
        SheetAction a;
        a.title = title;
        a.run = [self, id = p.id] {
            if (self)
                self->pinId(id);
        };
        items << a;
    }
    SheetAction make;
    make.title = QStringLiteral("New Profile…");
    make.icon = QStringLiteral("plus");
    make.run = [self, active, device] {
        if (!self || !self->ui_)
            return;
        // The sheet leads to a second, later step, so the name callback captures self again and
        // repeats the checks.
        self->ui_->overlays()->prompt(QStringLiteral("New EQ Profile"),
                                      QStringLiteral("Starts from the current curve."), QString(),
                                      QStringLiteral("Create"), QStringLiteral("e.g. Studio Headphones"),
                                      [self, active, device](const QString &t) {
                                          // A name of nothing but spaces creates no profile.
                                          if (!self || !self->eq_ || t.trimmed().isEmpty())
                                              return;
                                          // The profile must be created first, since linking and
                                          // pinning both need its new id. It is linked to the
                                          // output in use when the sheet was opened.
                                          const EqProfile p = self->eq_->create(t.trimmed(), active);
                                          self->eq_->link(p.id, device, true);
                                          self->pinId(p.id);
                                      });
    };
    items << make;
    SheetAction manage;
    manage.title = QStringLiteral("Manage “") + active.name + QStringLiteral("”…");
    manage.icon = QStringLiteral("ellipsis.circle");
    manage.run = [self, active] {
        if (self)
            self->profileMenuFor(active);
    };
    items << manage;
    ui_->overlays()->actions(QStringLiteral("Profiles"), items);
}

void EqScreenModel::profileMenu() {
    if (active_)
        profileMenuFor(*active_);
}

// Builds the menu for one profile, reached from the screen with the active profile or from the
// "Manage" entry with a copy of it. The entries depend on the controller's state at opening. The
// closures hold the controller and the Ui rather than this model, so they do not need it to stay
// alive.
void EqScreenModel::profileMenuFor(const EqProfile &profile) {
    if (!eq_ || !ui_)
        return;
    const OutputDevice device = eq_->device();
    QPointer<EqController> eq = eq_;
    QPointer<Ui> ui = ui_;
    // Taken once, so that the entry does what its title says: "Unlink from" removes the link and
    // "Use for" adds it, whatever has changed in between.
    const bool linked = profile.devices.contains(device);
    QList<SheetAction> items;
    SheetAction link;
    link.title = (linked ? QStringLiteral("Unlink from ") : QStringLiteral("Use for ")) + device.label();
    link.icon = linked ? QStringLiteral("link.badge.plus") : QStringLiteral("link");
    link.run = [eq, id = profile.id, device, linked] {
        if (eq)
            eq->link(id, device, !linked);
    };
    items << link;
    // The profile that already is the default gets no such entry.
    if (eq_->state().defaultId != profile.id) {
        SheetAction def;
        def.title = QStringLiteral("Make Default");
        def.icon = QStringLiteral("star");
        def.run = [eq, id = profile.id] {
            if (eq)
                eq->setDefault(id);
        };
        items << def;
    }
    SheetAction rename;
    rename.title = QStringLiteral("Rename…");
    rename.icon = QStringLiteral("pencil");
    rename.run = [eq, ui, profile] {
        if (!ui)
            return;
        // The prompt starts with the current name; a blank answer leaves the profile as it was.
        ui->overlays()->prompt(QStringLiteral("Rename Profile"), std::nullopt, profile.name, QStringLiteral("Save"),
                               QString(), [eq, id = profile.id](const QString &t) {
                                   if (eq && !t.trimmed().isEmpty())
                                       eq->rename(id, t.trimmed());
                               });
    };
    items << rename;
    SheetAction dup;
    dup.title = QStringLiteral("Duplicate");
    dup.icon = QStringLiteral("plus.square.on.square");
    dup.run = [eq, profile] {
        if (!eq)
            return;
        // The copy is selected at once by the id create() returned. Unlike "New Profile…", this
        // makes no link to the output.
        const EqProfile c = eq->create(profile.name + QStringLiteral(" Copy"), profile);
        eq->select(c.id);
    };
    items << dup;
    // The last remaining profile is not offered for deletion; the count is taken when the menu is
    // built.
    if (eq_->state().profiles.size() > 1) {
        SheetAction del;
        del.title = QStringLiteral("Delete Profile");
        del.icon = QStringLiteral("trash");
        del.destructive = true;
        del.run = [eq, ui, profile] {
            if (!ui)
                return;
            // Nothing is removed by the tap on the menu entry itself, only by the confirmation's
            // callback.
            ui->overlays()->confirm(QStringLiteral("Delete “") + profile.name + QStringLiteral("”?"),
                                    QStringLiteral("Outputs linked to it go back to the default profile."),
                                    QStringLiteral("Delete"), true, [eq, id = profile.id] {
                                        if (eq)
                                            eq->remove(id);
                                    });
        };
        items << del;
    }
    ui_->overlays()->actions(profile.name, items);
}

void EqScreenModel::presetsSheet() {
    if (!ui_ || !active_)
        return;
    QPointer<EqScreenModel> self(this);
    QList<SheetAction> items;
    for (int i = 0; i < int(EqPresets::EQ_PRESETS.size()); ++i) {
        SheetAction a;
        a.title = QString::fromUtf8(EqPresets::EQ_PRESETS[size_t(i)].name);
        // Captures only the preset's index, so the gains go to whichever profile is active at the
        // tap, not the one active when the sheet opened.
        a.run = [self, i] {
            if (self)
                self->loadPreset(i);
        };
        items << a;
    }
    ui_->overlays()->actions(QStringLiteral("Load Preset"), items);
}

void EqScreenModel::openFilters() {
    // The route carries the profile's id, so the page pushed is tied to that profile rather than
    // to whichever is active later.
    if (ui_ && active_)
        ui_->push(Route::eqFilters(active_->id));
}

void EqScreenModel::openScreen() {
    // Needs no active profile, unlike openFilters(), since the route names just the screen.
    if (ui_)
        ui_->showInSettings(Route::of(Route::Eq));
}
