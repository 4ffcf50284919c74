/*
 * Presents one profile's filters to QML as a list and sends edits to EqController. The model holds
 * its own copy of the profile: commands write to the controller and leave that copy alone, and
 * refresh replaces it after stateChanged or a new profile id. refresh compares filter ids to
 * choose the row notification, then recomputes the total preamp and emits changed. Menus, prompts
 * and confirmations finish later, so their callbacks hold guarded pointers and check them before
 * acting.
 */
#include "UI/Equaliser/EqFiltersModel.h"
#include "Core/Assign.h"
#include "EQ/ApoConfig.h"
#include "EQ/EqController.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/services/ClipboardPort.h"
#include "UI/Equaliser/EqFormat.h"
#include "UI/Equaliser/EqGeometry.h"
#include "UI/Equaliser/EqScreenModel.h"

#include <QUuid>
#include <cstdio>

namespace {
// Adds a plain "s" for every count but 1, so 0 gives "0 filters" and 1 gives "1 filter"; words
// with irregular plurals don't fit.
QString plural(int n, const QString &word) {
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? "" : "s");
}

// The number comes from the row, not from the filter, so removing a row changes the title of each
// row after it. Row 0 at 1000 Hz starts with "1. " and ends with "1 kHz".
QString rowTitle(int i, const EqFilter &f) {
    return QString::number(i + 1) + QStringLiteral(". ") + EqFormat::typeName(f.type) + QStringLiteral(" · ") +
           EqFormat::hz(f.freq);
}

// Keeps the list order, because refresh compares old and new ids position by position.
QList<QString> ids(const QList<EqFilter> &fs) {
    QList<QString> out;
    for (const EqFilter &f : fs)
        out << f.id;
    return out;
}
} // namespace

EqFiltersModel::EqFiltersModel(QObject *parent) : EqFiltersModel(EqualiserDeps::fromApp(), nullptr, parent) {}

// Loads no profile yet, as the id is still empty; setProfileId does the first load. clipboard_ is
// a plain pointer that the model doesn't own, so the port must outlive it.
EqFiltersModel::EqFiltersModel(EqualiserDeps deps, Ui *ui, QObject *parent)
    : QAbstractListModel(parent), eq_(deps.equaliser), ui_(ui), clipboard_(&deps.clipboardOrSystem()) {
    if (eq_)
        connect(eq_, &EqController::stateChanged, this, &EqFiltersModel::refresh);
    own_.attach(ui_);
}

void EqFiltersModel::setUi(Ui *ui) {
    if (ui_ == ui)
        return;
    ui_ = ui;
    own_.attach(ui_);
    emit uiChanged();
}

void EqFiltersModel::setProfileId(const QString &id) {
    if (!assign(this, profileId_, id, &EqFiltersModel::profileIdChanged))
        return;
    // The old profile's rows go first, so refresh compares the new profile with an empty list
    // instead of with another profile's filters. A new profile with one filter then arrives as an
    // insert, one with three as a reset.
    beginResetModel();
    profile_.reset();
    endResetModel();
    refresh();
}

// old and now are separate copies of the lists, so they stay usable after profile_ is replaced. In
// each branch profile_ changes between the begin and end calls, because views count rows through
// rowCount, which reads profile_.
void EqFiltersModel::refresh() {
    std::optional<EqProfile> next = eq_ && !profileId_.isEmpty() ? eq_->profile(profileId_) : std::nullopt;
    const QList<EqFilter> old = profile_ ? profile_->filters : QList<EqFilter>();
    const QList<EqFilter> now = next ? next->filters : QList<EqFilter>();
    const QList<QString> oldIds = ids(old), nowIds = ids(now);
    // Call it only once profile_ holds the new state: dataChanged makes views call data, which
    // reads profile_. A row with no counterpart in the old list is announced too.
    const auto compareFrom = [&](int from) {
        // Rows whose filter or number changed.
        for (int i = from; i < now.size(); ++i) {
            const EqFilter *before = i < old.size() && oldIds[i] == nowIds[i] ? &old[i] : nullptr;
            if (!before || !(*before == now[i]))
                emit dataChanged(index(i), index(i), {TitleRole, SummaryRole, OnRole});
        }
    };
    // Same filters in the same order: no row moves, and just the rows whose values differ are
    // announced. This is the usual path for a switch or a gain change, and it lets the view keep
    // its delegates.
    if (oldIds == nowIds) {
        profile_ = std::move(next);
        compareFrom(0);
    } else if (nowIds.size() == oldIds.size() + 1 && nowIds.mid(0, oldIds.size()) == oldIds) {
        // One filter was added at the end: the old ids are an unchanged prefix of the new ones.
        // With two old rows the insert is at row 2.
        beginInsertRows({}, int(old.size()), int(old.size()));
        profile_ = std::move(next);
        endInsertRows();
        compareFrom(0);
    } else if (nowIds.size() + 1 == oldIds.size()) {
        // k is the first position where the lists differ. From a, b, c to a, c it stops at 1; if
        // the last filter went, it stops at the new size, which is still a valid index in the old
        // list.
        int k = 0;
        while (k < nowIds.size() && nowIds[k] == oldIds[k])
            ++k;
        QList<QString> without = oldIds;
        without.remove(k);
        // One id fewer doesn't prove a single removal, as the rest may have been reordered or
        // replaced. Only if dropping k gives exactly the new list is it sent as a removal;
        // otherwise the model resets.
        if (without == nowIds) {
            beginRemoveRows({}, k, k);
            profile_ = std::move(next);
            endRemoveRows();
            for (int i = k; i < now.size(); ++i) // their numbers moved down by one
                emit dataChanged(index(i), index(i), {TitleRole, SummaryRole, OnRole});
        } else {
            beginResetModel();
            profile_ = std::move(next);
            endResetModel();
        }
    } else {
        beginResetModel();
        profile_ = std::move(next);
        endResetModel();
    }
    // Set before changed is emitted, since totalPreamp and preampFooter read the stored total when
    // bindings re-evaluate.
    total_ = profile_ && eq_ ? EqScreenModel::effectivePreamp(eq_->state(), *profile_) : 0.0f;
    emit changed();
    // A hidden screen isn't closed here; appeared makes the same check when it comes back on show.
    if (own_.isShown())
        closeIfGone();
}

// A valid parent means a child level, which a flat list doesn't have, so it counts 0.
int EqFiltersModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !profile_ ? 0 : int(profile_->filters.size());
}

QVariant EqFiltersModel::data(const QModelIndex &index, int role) const {
    if (!profile_ || !index.isValid() || index.row() >= profile_->filters.size())
        return {};
    const EqFilter &f = profile_->filters[index.row()];
    switch (role) {
    case TitleRole:
        return rowTitle(index.row(), f);
    case SummaryRole:
        return EqFormat::summary(f);
    case OnRole:
        return f.on;
    case IdRole:
        return f.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> EqFiltersModel::roleNames() const {
    return {{TitleRole, "title"}, {SummaryRole, "summary"}, {OnRole, "filterOn"}, {IdRole, "filterId"}};
}

bool EqFiltersModel::on() const { return eq_ && eq_->state().enabled; }

QVariant EqFiltersModel::chain() const { return QVariant::fromValue(profile_ ? profile_->chain() : QList<EqFilter>()); }

QVariant EqFiltersModel::nodes() const { return QVariant::fromValue(profile_ ? profile_->filters : QList<EqFilter>()); }

double EqFiltersModel::preampPosition() const { return EqGeometry::preampPosition(profile_ ? profile_->preamp : 0); }

QString EqFiltersModel::preampText() const { return EqFormat::signedDb(profile_ ? profile_->preamp : 0); }

// Empty while anti-clipping is off. The added part is the total minus the manual preamp: a preamp
// of −3 and a total of −6.2 read as "adds −3.2 dB on top, so the total is −6.2 dB".
QString EqFiltersModel::preampFooter() const {
    if (!profile_ || !eq_ || !eq_->state().antiClip)
        return {};
    return QStringLiteral("Anti-clipping adds ") + EqFormat::signedDb(total_ - profile_->preamp) +
           QStringLiteral(" on top, so the total is ") + EqFormat::signedDb(total_) + QStringLiteral(".");
}

void EqFiltersModel::openFilter(const QString &filterId) {
    if (ui_)
        ui_->push(Route::eqFilterPage(profileId_, filterId));
}

// Returns true only if a handle was hit and its page requested. The height and range given to the
// hit test must match those the curve is drawn with, or taps land beside the handles.
bool EqFiltersModel::tap(double x, double y, double width) {
    if (!profile_)
        return false;
    const int hit = EqGeometry::hitTest(profile_->filters, {x, y}, width, curveHeight, curveRange);
    if (hit < 0)
        return false;
    openFilter(profile_->filters[hit].id);
    return true;
}

void EqFiltersModel::open(int row) {
    if (profile_ && row >= 0 && row < profile_->filters.size())
        openFilter(profile_->filters[row].id);
}

void EqFiltersModel::setFilterOn(int row, bool on) {
    if (!eq_ || !profile_ || row < 0 || row >= profile_->filters.size())
        return;
    // Edits a copy; the row changes once the controller reports its new state and refresh runs.
    EqFilter f = profile_->filters[row];
    f.on = on;
    eq_->putFilter(profileId_, f);
}

void EqFiltersModel::duplicate(int row) {
    if (!eq_ || !profile_ || row < 0 || row >= profile_->filters.size())
        return;
    EqFilter f = profile_->filters[row];
    // The copy needs its own id, because filters are found by id when a row menu acts or an editor
    // opens.
    f.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    eq_->putFilter(profileId_, f);
}

void EqFiltersModel::remove(int row) {
    if (eq_ && profile_ && row >= 0 && row < profile_->filters.size())
        eq_->removeFilter(profileId_, profile_->filters[row].id);
}

void EqFiltersModel::rowMenu(int row) {
    if (!ui_ || !profile_ || row < 0 || row >= profile_->filters.size())
        return;
    QPointer<EqFiltersModel> self(this);
    const QString id = profile_->filters[row].id;
    // The list can change while the menu is open, so the actions look the filter up by id instead
    // of keeping the row number. If it is gone the result is −1, which duplicate and remove
    // ignore.
    const auto rowOf = [self, id] {
        for (int i = 0; self && self->profile_ && i < self->profile_->filters.size(); ++i)
            if (self->profile_->filters[i].id == id)
                return i;
        return -1;
    };
    SheetAction dup;
    dup.title = QStringLiteral("Duplicate");
    dup.icon = QStringLiteral("plus.square.on.square");
    dup.run = [self, rowOf] {
        if (self)
            self->duplicate(rowOf());
    };
    SheetAction del;
    del.title = QStringLiteral("Delete");
    del.icon = QStringLiteral("trash");
    del.destructive = true;
    del.run = [self, rowOf] {
        if (self)
            self->remove(rowOf());
    };
    ui_->overlays()->actions(rowTitle(row, profile_->filters[row]), {dup, del});
}

void EqFiltersModel::setPreampPosition(double x) {
    if (eq_)
        eq_->setPreamp(profileId_, EqGeometry::preampAt(x));
}

void EqFiltersModel::preampPrompt() {
    if (!ui_ || !profile_)
        return;
    char buf[32];
    // Plain number without unit or plus sign, so the field can be edited directly and parseNumber
    // can read it back.
    std::snprintf(buf, sizeof buf, "%.1f", double(profile_->preamp));
    // The callback captures the controller and the id, not this model, so the entry still applies
    // if the screen has gone. Unreadable text changes nothing, and the range in the message isn't
    // checked here.
    QPointer<EqController> eq = eq_;
    ui_->overlays()->prompt(QStringLiteral("Preamp"), QStringLiteral("In dB, −24 to +24."), QString::fromLatin1(buf),
                            QStringLiteral("Set"), QString(), [eq, id = profileId_](const QString &t) {
                                if (const std::optional<float> v = EqFormat::parseNumber(t); v && eq)
                                    eq->setPreamp(id, *v);
                            });
}

void EqFiltersModel::add() {
    if (!ui_)
        return;
    QPointer<EqFiltersModel> self(this);
    QList<SheetAction> items;
    for (FilterType t : filterType::allCases) {
        SheetAction a;
        a.title = EqFormat::typeName(t);
        a.run = [self, t] {
            if (!self || !self->eq_)
                return;
            // The filter is stored before its page is pushed, since that page closes itself when
            // its filter doesn't exist. The id made here serves both calls.
            const EqFilter f = EqFormat::newFilter(t);
            self->eq_->putFilter(self->profileId_, f);
            self->openFilter(f.id);
        };
        items << a;
    }
    ui_->overlays()->actions(QStringLiteral("Add Filter"), items);
}

void EqFiltersModel::apoMenu() {
    if (!ui_ || !profile_)
        return;
    QPointer<EqFiltersModel> self(this);
    QList<SheetAction> items;
    SheetAction paste;
    paste.title = QStringLiteral("Paste APO Config");
    paste.icon = QStringLiteral("doc.on.clipboard");
    paste.run = [self] {
        if (self)
            self->importApo();
    };
    items << paste;
    SheetAction copy;
    copy.title = QStringLiteral("Copy as APO Config");
    copy.icon = QStringLiteral("doc.on.doc");
    copy.run = [self] {
        if (!self || !self->profile_ || !self->ui_)
            return;
        // Formats the profile as it is when the action runs, not as it was when the menu opened.
        self->clipboard_->setText(ApoConfig::format(*self->profile_));
        self->ui_->overlays()->hud(QStringLiteral("Copied"), QStringLiteral("checkmark"));
    };
    items << copy;
    if (!profile_->filters.isEmpty()) {
        SheetAction clear;
        clear.title = QStringLiteral("Remove All Filters");
        clear.icon = QStringLiteral("trash");
        clear.destructive = true;
        clear.run = [self] {
            if (!self || !self->ui_)
                return;
            self->ui_->overlays()->confirm(QStringLiteral("Remove All Filters?"),
                                           QStringLiteral("The graphic EQ bands stay as they are."),
                                           QStringLiteral("Remove All"), true, [self] {
                                               if (self && self->eq_)
                                                   self->eq_->setFilters(self->profileId_, {}, std::nullopt);
                                           });
        };
        items << clear;
    }
    ui_->overlays()->actions(QStringLiteral("Equalizer APO"), items);
}

// Leaves out a part that is missing; with no filters and no preamp the result is empty.
QString EqFiltersModel::loaded(int filters, std::optional<float> preamp) {
    QStringList parts;
    if (filters > 0)
        parts << plural(filters, QStringLiteral("filter"));
    if (preamp)
        parts << QStringLiteral("preamp ") + EqFormat::signedDb(*preamp);
    return parts.join(QStringLiteral(" and "));
}

// With 2 filters, no preamp, 1 skipped line and 5 to replace, it says "Loads 2 filters into", the
// quoted name, "replacing its 5 filters." and then the note about 1 line. The note brings its own
// leading space, so nothing trails when no line was skipped.
QString EqFiltersModel::importMessage(int filters, std::optional<float> preamp, int skipped, const QString &profile,
                                      int replacing) {
    const QString note = skipped > 0 ? QLatin1Char(' ') + plural(skipped, QStringLiteral("line")) +
                                           QStringLiteral(" it doesn't understand (GraphicEQ, Delay…) will be skipped.")
                                     : QString();
    return QStringLiteral("Loads ") + loaded(filters, preamp) + QStringLiteral(" into “") + profile +
           QStringLiteral("”, replacing its ") + plural(replacing, QStringLiteral("filter")) + QStringLiteral(".") +
           note;
}

// The clipboard is parsed once, and the confirmation captures that result by value. What gets
// stored is therefore what the message described, even if the clipboard changes meanwhile.
void EqFiltersModel::importApo() {
    if (!ui_ || !profile_)
        return;
    // Read only now, on the listener's paste.
    const std::optional<ApoConfig::Result> result = ApoConfig::parse(clipboard_->text().value_or(QString()));
    if (!result) {
        ui_->overlays()->hud(QStringLiteral("No Equalizer APO filters on the clipboard"),
                             QStringLiteral("info.circle"));
        return;
    }
    const QString what = loaded(int(result->filters.size()), result->preamp);
    QPointer<EqFiltersModel> self(this);
    ui_->overlays()->confirm(QStringLiteral("Replace Filters?"),
                             importMessage(int(result->filters.size()), result->preamp, result->skipped, profile_->name,
                                           int(profile_->filters.size())),
                             QStringLiteral("Replace"), false, [self, r = *result, what] {
                                 if (!self || !self->eq_)
                                     return;
                                 // The controller clamps each filter as putFilter does.
                                 self->eq_->setFilters(self->profileId_, r.filters, r.preamp);
                                 if (self->ui_)
                                     self->ui_->overlays()->hud(QStringLiteral("Imported ") + what,
                                                                QStringLiteral("checkmark"));
                             });
}

// shown comes first so that own_ knows the screen is on display before a close is requested.
void EqFiltersModel::appeared() {
    own_.shown(ui_);
    closeIfGone();
}

// An empty id means QML hasn't set the profile yet, which must not count as a deleted one.
void EqFiltersModel::closeIfGone() {
    if (!profile_ && !profileId_.isEmpty())
        own_.close(ui_, Route::eqFilters(profileId_));
}
