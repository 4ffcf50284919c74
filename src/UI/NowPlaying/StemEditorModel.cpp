/*
 * Splits the ordered presets into a visible bar and a hidden list, and turns the editor's gestures
 * into settings writes. Data runs in a circle: a control writes a setting, Settings::changed names
 * its key, and refresh() reads everything again and tells the views. Only move() shifts a row
 * itself before it writes; the other controls leave the rows to refresh(). Rows are told apart by
 * preset id, which is why the armed row is held as an id and not as an index. The sheet is a
 * separate object that setSheet() swaps in and disposes of.
 */
#include "UI/NowPlaying/StemEditorModel.h"
#include "Core/Assign.h"
#include "Core/Settings.h"
#include "Playback/CustomPreset.h"
#include "Playback/MixPresets.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/NowPlaying/PresetSheetModel.h"

#include <algorithm>
#include <utility>

namespace {
// Changes under any other key are ignored, so a setting that the lists, the lock or display() come
// to depend on must be added here, or the rows go stale.
const QStringList kKeys = {QStringLiteral("presets"), QStringLiteral("presetOrder"), QStringLiteral("hiddenPresets"),
                           QStringLiteral("lockedPreset"), QStringLiteral("acapella")};
// Compared with the whole id, prefix included: an own preset that is also called "Full Mix" has an
// id starting with "c:" and can still be deleted.
const QString kFullMixId = QStringLiteral("b:Full Mix");
} // namespace

StemEditorModel::StemEditorModel(QObject *parent) : StemEditorModel(NowPlayingDeps::fromApp(), nullptr, parent) {}

StemEditorModel::StemEditorModel(NowPlayingDeps deps, Overlays *overlays, QObject *parent)
    : QAbstractListModel(parent), settings_(deps.settings), overlays_(overlays) {
    // Without settings nothing is connected, and refresh() leaves both lists empty.
    if (settings_)
        connect(settings_, &Settings::changed, this, [this](const QString &key) {
            if (kKeys.contains(key))
                refresh();
        });
    refresh();
}

StemEditorModel::~StemEditorModel() = default;

void StemEditorModel::setOverlays(Overlays *overlays) {
    assign(this, overlays_, overlays, &StemEditorModel::overlaysChanged);
}

QString StemEditorModel::display(const MixPreset &preset) const {
    return settings_ ? MixPresets::displayName(preset, *settings_) : preset.name;
}

// Runs once at construction and after each change of a key in kKeys. Both lists keep the relative
// order that MixPresets::ordered() gives.
void StemEditorModel::refresh() {
    QList<MixPreset> bar, hidden;
    if (settings_) {
        const QSet<QString> hiddenIds = MixPresets::hidden(*settings_);
        for (const MixPreset &p : MixPresets::ordered(*settings_))
            (hiddenIds.contains(p.id()) ? hidden : bar) << p;
    }
    hidden_ = hidden;
    armed_.clear(); // the list changed under the revealed button
    // A reset makes a view rebuild its delegates, so it is kept for a change of ids or of their
    // order. When the order read back is the one move() already put in place, the ids match and
    // only dataChanged is sent.
    bool sameIds = bar.size() == bar_.size();
    for (int i = 0; sameIds && i < bar.size(); ++i)
        sameIds = bar[i].id() == bar_[i].id();
    if (!sameIds) {
        beginResetModel();
        bar_ = bar;
        endResetModel();
    } else {
        // The presets are replaced even when the ids are equal, as their other fields may differ.
        // ArmedRole is among the roles below because armed_ was cleared above without a signal.
        bar_ = bar;
        // Names may read differently ("acapella"); the ids are the same.
        if (!bar_.isEmpty())
            emit dataChanged(index(0), index(int(bar_.size()) - 1), {NameRole, ArmedRole});
    }
    // Sent even when no row changed: hasLocked and lockedName read the settings directly and have
    // no other notification.
    emit changed();
}

int StemEditorModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(bar_.size()); }

QVariant StemEditorModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MixPreset &p = bar_[index.row()];
    switch (role) {
    case IdRole:
        return p.id();
    case NameRole:
        return display(p);
    case CustomRole:
        return p.custom;
    case DeletableRole:
        return p.id() != kFullMixId;
    case ArmedRole:
        return !armed_.isEmpty() && p.id() == armed_;
    default:
        return {};
    }
}

QHash<int, QByteArray> StemEditorModel::roleNames() const {
    return {{IdRole, "presetId"},
            {NameRole, "name"},
            {CustomRole, "custom"},
            {DeletableRole, "deletable"},
            {ArmedRole, "armed"}};
}

bool StemEditorModel::hasLocked() const { return settings_ && MixPresets::locked(*settings_).has_value(); }

QString StemEditorModel::lockedName() const {
    if (!settings_)
        return {};
    const std::optional<MixPreset> locked = MixPresets::locked(*settings_);
    return locked ? display(*locked) : QString();
}

// Looks at the bar alone, since remove() deletes an own preset instead of hiding it.
int StemEditorModel::ownCount() const {
    return int(std::count_if(bar_.cbegin(), bar_.cend(), [](const MixPreset &p) { return p.custom; }));
}

QString StemEditorModel::restoreFooter() const {
    if (hidden_.isEmpty())
        return QStringLiteral("Every built-in preset is in the list.");
    QStringList names;
    for (const MixPreset &p : hidden_)
        names << display(p);
    return QStringLiteral("Brings back ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
}

void StemEditorModel::unlock() {
    if (settings_)
        settings_->setLockedPreset(QString());
}

void StemEditorModel::move(int from, int to) {
    if (!settings_ || from < 0 || from >= bar_.size() || to < 0 || to >= bar_.size() || from == to)
        return;
    // Qt wants an insertion point counted before the move, QList::move the final index. Moving row
    // 1 to 3 therefore passes 4 here and 3 below; moving 3 to 1 passes 1 to both. Equal indexes
    // are turned away above because beginMoveRows refuses them, and endMoveRows must not follow a
    // refusal.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    bar_.move(from, to);
    endMoveRows();
    MixPresets::setOrder(*settings_, bar_ + hidden_);
}

void StemEditorModel::remove(int row) {
    if (!settings_ || row < 0 || row >= bar_.size())
        return;
    // A copy, because the writes below can lead to refresh(), which replaces bar_ while the
    // preset's id is still needed.
    const MixPreset p = bar_[row];
    if (p.id() == kFullMixId)
        return;
    if (p.custom) {
        CustomPreset::remove(*settings_, p.name);
    } else {
        // Adds to the ids stored now. A set has no fixed order, so sorting makes the same ids give
        // the same newline-separated text.
        QSet<QString> ids = MixPresets::hidden(*settings_);
        ids.insert(p.id());
        QStringList sorted(ids.cbegin(), ids.cend());
        std::sort(sorted.begin(), sorted.end());
        settings_->setHiddenPresets(sorted.join(u'\n'));
    }
    if (settings_->lockedPreset() == p.id())
        settings_->setLockedPreset(QString());
}

void StemEditorModel::arm(int row) {
    if (row < 0 || row >= bar_.size() || bar_[row].id() == kFullMixId)
        return;
    setArmed(bar_[row].id() == armed_ ? QString() : bar_[row].id());
}

void StemEditorModel::disarm() { setArmed(QString()); }

// An empty id disarms. Both the row that loses the button and the one that gains it are signalled,
// so a view never keeps two showing.
void StemEditorModel::setArmed(const QString &id) {
    if (id == armed_)
        return;
    const QString before = std::exchange(armed_, id);
    for (int i = 0; i < bar_.size(); ++i)
        if (bar_[i].id() == before || bar_[i].id() == id)
            emit dataChanged(index(i), index(i), {ArmedRole});
}

void StemEditorModel::restoreHidden() {
    if (settings_)
        settings_->setHiddenPresets(QString());
}

QString StemEditorModel::deleteAllTitle(int own) {
    return QStringLiteral("Delete ") +
           (own == 1 ? QStringLiteral("your preset") : QStringLiteral("all %1 of your presets").arg(own)) +
           QLatin1Char('?');
}

void StemEditorModel::deleteAllOwn() {
    const int own = ownCount();
    if (!settings_ || !overlays_ || own == 0)
        return;
    // The question may be answered after this model is gone; the guarded pointer is then null and
    // the answer does nothing.
    QPointer<StemEditorModel> self(this);
    overlays_->confirm(deleteAllTitle(own), QStringLiteral("This can\u2019t be undone. The built-in presets stay."),
                       QStringLiteral("Delete"), true, [self] {
                           if (!self || !self->settings_)
                               return;
                           // Ids of own presets start with "c:", so a locked built-in stays
                           // locked. The lock goes first, while the preset it names is still
                           // stored.
                           if (self->settings_->lockedPreset().startsWith(QLatin1String("c:")))
                               self->settings_->setLockedPreset(QString());
                           CustomPreset::save(*self->settings_, {});
                       });
}

void StemEditorModel::setSheet(PresetSheetModel *sheet) {
    if (sheet_ == sheet)
        return;
    // The old sheet is deleted from the event loop and not at once, so a handler running on it can
    // close it and still return. The model is the parent of the sheets it creates, so one left
    // open goes with it.
    if (sheet_)
        sheet_->deleteLater();
    sheet_ = sheet;
    emit sheetChanged();
}

bool StemEditorModel::open(int row) {
    if (!settings_ || row < 0 || row >= bar_.size() || !bar_[row].custom)
        return false;
    // The name is the link between a row and its stored mix. A custom row whose name is no longer
    // stored opens nothing and returns false.
    for (const CustomPreset &c : CustomPreset::load(*settings_))
        if (c.name == bar_[row].name) {
            setSheet(new PresetSheetModel(settings_, c.name, c.mix, this));
            return true;
        }
    return false;
}

void StemEditorModel::openNew() {
    if (settings_)
        setSheet(new PresetSheetModel(settings_, QString(), Mix(), this));
}

void StemEditorModel::closeSheet() { setSheet(nullptr); }

void StemEditorModel::saveSheet() {
    if (sheet_ && sheet_->save())
        setSheet(nullptr);
}
