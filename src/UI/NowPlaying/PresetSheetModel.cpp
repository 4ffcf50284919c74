/*
 * Presents a private copy of a mix as rows, one for each name in stems() and in that order. Reads
 * go through setting(), which falls back to a default without storing it; single-row edits go
 * through entry(), which stores the missing stem first. Edits then report their roles with
 * dataChanged and the sheet-wide state with mixChanged. save() moves an old preset's place and
 * lock to the new name around adding the mix.
 */
#include "UI/NowPlaying/PresetSheetModel.h"
#include "Core/Assign.h"
#include "Core/Settings.h"
#include "Playback/CustomPreset.h"
#include "UI/NowPlaying/StemLook.h"

#include <algorithm>
#include <cmath>

const QStringList &PresetSheetModel::stems() {
    static const QStringList s = {QStringLiteral("vocals"), QStringLiteral("drums"), QStringLiteral("bass"),
                                  QStringLiteral("guitar"), QStringLiteral("piano"), QStringLiteral("other")};
    return s;
}

PresetSheetModel::PresetSheetModel(Settings *settings, const QString &originalName, const Mix &mix, QObject *parent)
    : QAbstractListModel(parent), settings_(settings), original_(originalName), name_(originalName), mix_(mix) {}

int PresetSheetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(stems().size()); }

// The row is not checked here or in entry(); callers test it first.
StemSetting PresetSheetModel::setting(int row) const { return mix_.value(stems()[row], StemSetting{}); }

StemSetting &PresetSheetModel::entry(int row) {
    const QString &stem = stems()[row];
    if (!mix_.contains(stem))
        mix_.insert(stem, StemSetting{});
    // The reference points into mix_, so use it before the map changes again.
    return mix_[stem];
}

// Looks at the whole map, so a solo on a stem without a row dims the shown ones too.
bool PresetSheetModel::anySolo() const {
    return std::any_of(mix_.cbegin(), mix_.cend(), [](const StemSetting &s) { return s.solo; });
}

QVariant PresetSheetModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &stem = stems()[index.row()];
    const StemSetting s = setting(index.row());
    switch (role) {
    case StemRole:
        return stem;
    case LabelRole:
        return StemLook::label(stem);
    case ColorRole:
        return StemLook::color(stem);
    case PercentRole:
        return StemLook::percent(s.level);
    case LevelRole:
        return double(s.level);
    case MutedRole:
        return s.muted;
    case SoloRole:
        return s.solo;
    case DimRole:
        // With drums on solo, vocals dim; drums dim as well if they are also muted.
        return s.muted || (anySolo() && !s.solo);
    default:
        return {};
    }
}

QHash<int, QByteArray> PresetSheetModel::roleNames() const {
    return {{StemRole, "stem"},   {LabelRole, "stemLabel"}, {ColorRole, "stemColor"}, {PercentRole, "stemPercent"},
            {LevelRole, "level"}, {MutedRole, "muted"},     {SoloRole, "solo"},       {DimRole, "dimmed"}};
}

QString PresetSheetModel::title() const {
    // original_ is set only in the constructor, which is what lets title be a CONSTANT property.
    return original_.isEmpty() ? QStringLiteral("New Preset") : QStringLiteral("Edit Preset");
}

void PresetSheetModel::setName(const QString &name) { assign(this, name_, name, &PresetSheetModel::nameChanged); }

// Tests the name in the form save() stores, so the two agree on which names are blank.
bool PresetSheetModel::canSave() const { return !CustomPreset::oneLine(name_).isEmpty(); }

void PresetSheetModel::changedAll(const QList<int> &roles) {
    emit dataChanged(index(0), index(rowCount() - 1), roles);
    emit mixChanged();
}

void PresetSheetModel::setLevel(int row, double level) {
    // NaN and infinity are dropped; a finite level is stored as given, so its range is up to the
    // caller.
    if (row < 0 || row >= rowCount() || !std::isfinite(level))
        return;
    entry(row).level = float(level);
    emit dataChanged(index(row), index(row), {LevelRole, PercentRole});
    emit mixChanged();
}

void PresetSheetModel::toggleMute(int row) {
    if (row < 0 || row >= rowCount())
        return;
    StemSetting &s = entry(row);
    s.muted = !s.muted;
    // A mute dims its own row alone, so one row is enough here, unlike a solo.
    emit dataChanged(index(row), index(row), {MutedRole, DimRole});
    emit mixChanged();
}

void PresetSheetModel::toggleSolo(int row) {
    if (row < 0 || row >= rowCount())
        return;
    StemSetting &s = entry(row);
    s.solo = !s.solo;
    // Any solo dims every other row.
    changedAll({SoloRole, DimRole});
}

void PresetSheetModel::reset() {
    // Entries of stems the sheet does not show go too: Reset means the full mix.
    mix_.clear();
    changedAll({LevelRole, PercentRole, MutedRole, SoloRole, DimRole});
}

bool PresetSheetModel::save() {
    const QString name = CustomPreset::oneLine(name_);
    if (name.isEmpty() || !settings_)
        return false;
    // Ids are "c:" plus the name, the form that both the lock and the lines of the preset order
    // are compared in.
    const QString oldId = QStringLiteral("c:") + original_, newId = QStringLiteral("c:") + name;
    // Read before anything is removed, so the answer can't depend on what the removal does to the
    // lock.
    const bool wasLocked = !original_.isEmpty() && settings_->lockedPreset() == oldId;
    // Only a rename needs the old preset taken out. Its order line is replaced in place: renaming
    // A to B turns "c:X\nc:A\nc:Y" into "c:X\nc:B\nc:Y".
    if (!original_.isEmpty() && original_ != name) {
        CustomPreset::remove(*settings_, original_);
        QStringList lines = settings_->presetOrder().split(u'\n', Qt::SkipEmptyParts);
        for (QString &line : lines)
            if (line == oldId)
                line = newId;
        settings_->setPresetOrder(lines.join(u'\n'));
    }
    CustomPreset::add(*settings_, name, mix_);
    // Set after add(), so the lock names a preset that has already been handed to the settings.
    if (wasLocked)
        settings_->setLockedPreset(newId);
    return true;
}
