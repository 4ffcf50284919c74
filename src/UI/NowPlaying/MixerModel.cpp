/*
 * Mirrors the player's stem state as list rows and a chip strip, and passes the listener's input
 * back to the player. The rows change only in follow(), which reads the player afresh on its
 * signals and when the player is replaced; setLevel(), toggleMute() and toggleSolo() leave the
 * rows alone and call the player. follow() then rebuilds the chips and lets updateTimer() decide
 * whether the meters tick. The chips are also rebuilt when one of the preset settings changes.
 * Layout values are computed on demand from the panel height, the chip strip height and the row
 * count.
 */
#include "UI/NowPlaying/MixerModel.h"
#include "Core/Assign.h"
#include "Core/Settings.h"
#include "Playback/CustomPreset.h"
#include "Playback/MixPresets.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/services/PlayerPort.h"
#include "UI/NowPlaying/StemLook.h"

namespace {
// Settings keys that lead to a rebuild of the chips; a change of any other key is ignored.
const QStringList kPresetKeys = {QStringLiteral("presets"), QStringLiteral("presetOrder"),
                                 QStringLiteral("hiddenPresets"), QStringLiteral("lockedPreset"),
                                 QStringLiteral("acapella")};
}

QString MixerModel::originalText() {
    return QStringLiteral(
        "No stems for this song yet, so you're hearing the original file. tarnhold on your server separates new "
        "music on its own; once this one's done, the app picks it up within a minute and plays it with stems next "
        "time.");
}

// Player and overlays start out null here, so the strip stays empty until setPlayer() brings a
// player.
MixerModel::MixerModel(QObject *parent) : MixerModel(NowPlayingDeps::fromApp(), nullptr, nullptr, {}, parent) {}

MixerModel::MixerModel(NowPlayingDeps deps, PlayerPort *player, Overlays *overlays, Meters::Clock clock,
                       QObject *parent)
    : QAbstractListModel(parent), settings_(deps.settings), overlays_(overlays), meters_(std::move(clock)) {
    timer_.setInterval(tickMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &MixerModel::tick);
    // Without settings there is nothing to listen to, and buildChips() stops before the presets.
    if (settings_)
        connect(settings_, &Settings::changed, this, [this](const QString &key) {
            if (kPresetKeys.contains(key))
                refreshChips();
        });
    // Runs even for a null player, so that follow() has brought rows, chips and timer into step
    // before the constructor ends.
    setPlayer(player);
}

MixerModel::~MixerModel() = default;

void MixerModel::setPlayer(PlayerPort *player) {
    // Null passes this check even when player_ is already null: a QPointer clears itself when its
    // player is destroyed, and the rows of that player must still be emptied by follow().
    if (player == player_ && player)
        return;
    // Drops just the two links to the previous player, which would otherwise keep calling
    // follow(). On the first call both handles are empty and this does nothing.
    disconnect(mixLink_);
    disconnect(playLink_);
    player_ = player;
    if (player_) {
        mixLink_ = connect(player_, &PlayerPort::mixStateChanged, this, &MixerModel::follow);
        playLink_ = connect(player_, &PlayerPort::playWhenReadyChanged, this, &MixerModel::follow);
    }
    // Comes before playerChanged, so that whoever handles the signal already finds the new
    // player's rows and chips.
    follow();
    emit playerChanged();
}

void MixerModel::setOverlays(Overlays *overlays) { assign(this, overlays_, overlays, &MixerModel::overlaysChanged); }

void MixerModel::setShown(bool on) {
    // An unchanged value ends here. A real change re-evaluates the timer, as hiding the panel
    // stops it at once, even with meters still above rest.
    if (!assign(this, shown_, on, &MixerModel::shownChanged))
        return;
    updateTimer();
}

void MixerModel::setRoomy(bool on) { assign(this, roomy_, on, &MixerModel::layoutChanged); }

void MixerModel::setSpread(bool on) { assign(this, spread_, on, &MixerModel::layoutChanged); }

void MixerModel::setPanelHeight(double h) { assign(this, height_, h, &MixerModel::layoutChanged); }

void MixerModel::setChipsHeight(double h) {
    // A zero or negative height is dropped, so the last good measurement, or the initial 48, stays
    // in force.
    if (h == chipsH_ || h <= 0)
        return;
    chipsH_ = h;
    emit layoutChanged();
}

MixerRows MixerModel::rows() const {
    // An empty list is laid out as if it had one row, so the layout has no division by zero.
    const int n = rows_.size() < 2 ? 1 : int(rows_.size());
    return mixerRows(height_, chipsH_, n, roomy_, spread_);
}

bool MixerModel::original() const { return original_; }
bool MixerModel::isStems() const { return stems_; }

int MixerModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

double MixerModel::meterOf(int row) const {
    const Row &r = rows_[row];
    // -1 means that no meter is drawn, which differs from 0, an empty one.
    if (!stems_ || r.setting.muted)
        return -1;
    const QList<float> &shown = meters_.shown();
    // The meters are stepped after the rows are replaced, so a view that reads in between can ask
    // for a row with no level yet; it gets 0.
    return StemLook::meterFill(row < shown.size() ? shown[row] : 0.f);
}

QVariant MixerModel::data(const QModelIndex &index, int role) const {
    // Turns away invalid indexes, those past the end and those with a parent, so rows_ can be
    // indexed below without another check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &r = rows_[index.row()];
    switch (role) {
    case NameRole:
        return r.name;
    case LabelRole:
        return StemLook::label(r.name);
    case ColorRole:
        return StemLook::color(r.name);
    case PercentRole:
        return StemLook::percent(r.setting.level);
    case LevelRole:
        return double(r.setting.level);
    case MutedRole:
        return r.setting.muted;
    case SoloRole:
        return r.setting.solo;
    case EnabledRole:
        return stems_;
    case MeterRole:
        return meterOf(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> MixerModel::roleNames() const {
    return {{NameRole, "name"},           {LabelRole, "stemLabel"}, {ColorRole, "stemColor"},
            {PercentRole, "stemPercent"}, {LevelRole, "level"},     {MutedRole, "muted"},
            {SoloRole, "solo"},           {EnabledRole, "enabled"}, {MeterRole, "meter"}};
}

void MixerModel::follow() {
    // With no player the source is None and the names are empty, which clears the rows through the
    // same path as a song change.
    const SourceKind source = player_ ? player_->source() : SourceKind::None;
    const bool stems = source == SourceKind::Stems, original = source == SourceKind::Original;
    const bool sourceMoved = stems != stems_ || original != original_;
    const QStringList names = player_ ? player_->stemNames() : QStringList();
    const Mix mix = player_ ? player_->mix() : Mix();
    QList<Row> next;
    next.reserve(names.size());
    // A stem that the mix doesn't mention gets a default StemSetting.
    for (const QString &name : names)
        next.push_back(Row{name, mix.value(name, StemSetting{})});

    // Names must match in number and order. If they do, the rows are updated in place and views
    // keep their delegates; a reset would rebuild them on each fader move.
    bool sameNames = next.size() == rows_.size();
    for (int i = 0; sameNames && i < next.size(); ++i)
        sameNames = next[i].name == rows_[i].name;
    // Taken before rows_ changes, because rows() depends on the row count. The comparison further
    // down would otherwise see the new layout twice.
    const MixerRows layoutBefore = rows();
    // Both flags are set before the model signals go out, since data() and meterOf() read stems_
    // while views respond to them.
    stems_ = stems;
    original_ = original;
    if (!sameNames) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
    } else {
        for (int i = 0; i < rows_.size(); ++i) {
            // A row with the same setting still needs an update when the source moved, as its
            // enabled and meter roles depend on that too.
            if (rows_[i].setting == next[i].setting && !sourceMoved)
                continue;
            // The meter switches between -1 and a level when mute flips or the source moves. A
            // plain change of level leaves it out, so dragging a fader doesn't refresh the meter
            // role here.
            const bool meterMoves = rows_[i].setting.muted != next[i].setting.muted || sourceMoved;
            rows_[i] = next[i];
            QList<int> roles{PercentRole, LevelRole, MutedRole, SoloRole};
            if (sourceMoved)
                roles << EnabledRole;
            if (meterMoves)
                roles << MeterRole;
            emit dataChanged(index(i), index(i), roles);
        }
    }
    if (sourceMoved)
        emit sourceChanged();
    const MixerRows layoutAfter = rows();
    // Going from 4 to 5 stems, for example, can shrink both the rows and the gap above them.
    if (layoutAfter.rowHeight != layoutBefore.rowHeight || layoutAfter.topGap != layoutBefore.topGap)
        emit layoutChanged();
    refreshChips();
    // Follows the update of stems_, which sounding() reads to decide whether the timer should run.
    updateTimer();
    // While the meters wait, each change of the player's state still steps them once.
    if (!timer_.isActive())
        stepMeters();
}

bool MixerModel::sounding() const { return stems_ && player_ && player_->playWhenReady(); }

void MixerModel::updateTimer() {
    // Once nothing sounds (a pause, the queue's end, a station), the meters fall to rest before it stops.
    const bool run = shown_ && (sounding() || !meters_.atRest());
    // Leaves a running timer undisturbed, as start() would restart its interval, and keeps
    // tickingChanged to real starts and stops.
    if (run == timer_.isActive())
        return;
    if (run)
        timer_.start();
    else
        timer_.stop();
    emit tickingChanged();
}

void MixerModel::stepMeters() {
    PlayerPort *p = player_;
    // sounding() has already checked the player, so p is not null inside the function. When
    // nothing sounds, the meters get an empty function and the player isn't asked for levels.
    const Meters::Levels levels =
        sounding() ? Meters::Levels([p](std::vector<float> &out) { return p->levelsNow(out); }) : Meters::Levels();
    meters_.step(levels, int(rows_.size()));
    // One range covers the whole list; without rows there is no valid index to name, so nothing is
    // emitted.
    if (!rows_.isEmpty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1), {MeterRole});
}

void MixerModel::tick() {
    // Steps first, because the step may bring the meters to rest, and updateTimer() then stops the
    // timer in the same tick.
    stepMeters();
    updateTimer();
}

void MixerModel::setLevel(int row, double level) {
    // Ignores a missing player or a row outside the list, as the two toggles below do. The player
    // is told the stem's name, not its row.
    if (player_ && row >= 0 && row < rows_.size())
        player_->setStemLevel(rows_[row].name, float(level));
}

void MixerModel::toggleMute(int row) {
    if (player_ && row >= 0 && row < rows_.size())
        player_->toggleMute(rows_[row].name);
}

void MixerModel::toggleSolo(int row) {
    if (player_ && row >= 0 && row < rows_.size())
        player_->toggleSolo(rows_[row].name);
}

QList<MixerChip> MixerModel::buildChips() const {
    QList<MixerChip> out;
    // No chips for an original file or without a player. Otherwise the order is Save, This Song
    // when it applies, New Preset, then the presets.
    if (original_ || !player_)
        return out;
    const Mix mix = player_->mix();
    const Mix current = MixPresets::normalized(mix);
    const std::optional<Mix> saved = player_->songMix();
    // Both sides are normalized, so mixes that differ only in form count as equal. With no saved
    // mix this is false and the chip reads "Save".
    const bool same = saved && MixPresets::normalized(*saved) == current;
    MixerChip save;
    save.kind = MixerChip::Save;
    save.key = QStringLiteral("save");
    save.text = same ? QStringLiteral("Saved") : QStringLiteral("Save");
    save.icon = same ? QStringLiteral("bookmark.fill") : QStringLiteral("bookmark");
    save.selected = same;
    out << save;
    // Shown only when a saved mix exists and differs from what plays now; otherwise there is
    // nothing to bring back.
    if (saved && !same) {
        MixerChip song;
        song.kind = MixerChip::ThisSong;
        song.key = QStringLiteral("song");
        song.text = QStringLiteral("This Song");
        out << song;
    }
    MixerChip add;
    add.kind = MixerChip::NewPreset;
    add.key = QStringLiteral("new");
    add.text = QStringLiteral("New Preset");
    add.icon = QStringLiteral("plus");
    out << add;
    if (!settings_)
        return out;
    const QStringList stems = player_->stemNames();
    const QString lockedId = settings_->lockedPreset();
    for (const MixPreset &p : MixPresets::bar(*settings_)) {
        const std::optional<Mix> built = p.build(stems);
        // A preset that yields no mix for this song's stems is left out of the strip.
        if (!built)
            continue;
        MixerChip c;
        c.kind = MixerChip::Preset;
        c.key = p.id();
        c.name = p.name;
        c.custom = p.custom;
        // Kept in the chip so that a tap or the menu can apply the mix without building the preset
        // again.
        c.built = built;
        c.locked = lockedId == p.id();
        // Judged by the resulting mix, not by which chip was tapped, so two presets that build
        // equal mixes are both selected.
        c.selected = MixPresets::normalized(*built) == current;
        c.text = MixPresets::displayName(p, *settings_);
        c.icon = c.locked ? QStringLiteral("lock.fill") : QString();
        out << c;
    }
    return out;
}

void MixerModel::refreshChips() {
    // set() answers how many chips changed their selection; the signal goes out once for each,
    // after the list is up to date. Three flips give three signals.
    const int flips = chips_.set(buildChips());
    for (int i = 0; i < flips; ++i)
        emit chipSelectionFlipped();
}

void MixerModel::toast(const QString &text, const QString &icon) {
    if (overlays_)
        overlays_->hud(text, icon);
}

void MixerModel::tapChip(int row) {
    if (!player_ || row < 0 || row >= chips_.count())
        return;
    // A copy, because the calls below can lead back into refreshChips(), which replaces the list
    // this chip came from.
    const MixerChip chip = chips_.chips()[row];
    switch (chip.kind) {
    case MixerChip::Save:
        // Selected means that the saved mix equals the current one, so this tap removes it. In any
        // other state the tap stores the current mix, replacing an earlier one.
        if (chip.selected) {
            player_->setSongMix(std::nullopt);
            toast(QStringLiteral("Removed this song's mix"), QStringLiteral("bookmark.slash"));
        } else {
            player_->setSongMix(MixPresets::normalized(player_->mix()));
            toast(QStringLiteral("Mix saved for this song"), QStringLiteral("bookmark.fill"));
        }
        break;
    case MixerChip::ThisSong:
        // The saved mix is read again at the tap, as this chip carries none of its own.
        if (const std::optional<Mix> saved = player_->songMix())
            player_->applyMix(MixPresets::normalized(*saved));
        break;
    case MixerChip::NewPreset:
        newPreset();
        break;
    case MixerChip::Preset:
        // The preset in force taps back to the full mix.
        player_->applyMix(chip.selected ? Mix() : chip.built.value_or(Mix()));
        break;
    }
}

bool MixerModel::openChipMenu(int row) {
    if (row < 0 || row >= chips_.count() || chips_.chips()[row].kind != MixerChip::Preset) {
        // Empties the menu too, so the actions of a chip opened earlier don't remain in it.
        menu_.setItems({});
        return false;
    }
    const MixerChip chip = chips_.chips()[row];
    // The actions run later, when this model may be gone; the guarded pointer then reads null and
    // they do nothing. The chip is captured by value for the same reason: the strip may have
    // changed by then.
    QPointer<MixerModel> self(this);
    QList<SheetAction> items;
    if (!chip.locked) {
        SheetAction lock;
        lock.title = QStringLiteral("Lock for All Songs");
        lock.icon = QStringLiteral("lock");
        lock.run = [self, chip] {
            if (!self || !self->settings_)
                return;
            // Stores the lock and then applies the preset's mix to the playing song as well.
            // Unlocking below only clears the lock and leaves the mix as it is.
            self->settings_->setLockedPreset(chip.key);
            if (self->player_)
                self->player_->applyMix(chip.built.value_or(Mix()));
        };
        items << lock;
    } else {
        SheetAction unlock;
        unlock.title = QStringLiteral("Unlock");
        unlock.icon = QStringLiteral("lock.open");
        unlock.run = [self] {
            if (self && self->settings_)
                self->settings_->setLockedPreset(QString());
        };
        items << unlock;
    }
    SheetAction edit;
    edit.title = QStringLiteral("Edit Stems");
    edit.icon = QStringLiteral("slider.horizontal.3");
    edit.run = [self] {
        if (self)
            emit self->editStemsRequested();
    };
    items << edit;
    // Only custom presets can be deleted, and by name rather than by key.
    if (chip.custom) {
        SheetAction del;
        del.title = QStringLiteral("Delete Preset");
        del.icon = QStringLiteral("trash");
        del.destructive = true;
        del.run = [self, name = chip.name] {
            if (self && self->settings_)
                CustomPreset::remove(*self->settings_, name);
        };
        items << del;
    }
    menu_.setItems(items);
    return true;
}

void MixerModel::newPreset() {
    if (!overlays_)
        return;
    QPointer<MixerModel> self(this);
    overlays_->prompt(QStringLiteral("Save Preset"), QStringLiteral("Saves this mix for every song."), QString(),
                      QStringLiteral("Save"), QStringLiteral("Preset name"), [self](const QString &typed) {
                          // The answer arrives later, so the model, settings and player are all
                          // checked again.
                          if (!self || !self->settings_ || !self->player_)
                              return;
                          const QString name = CustomPreset::oneLine(typed);
                          // A name with nothing left after oneLine() saves nothing and shows no
                          // toast.
                          if (name.isEmpty())
                              return;
                          // Reads the mix at confirmation, so changes made while the prompt was
                          // open are included.
                          CustomPreset::add(*self->settings_, name, self->player_->mix());
                          self->toast(QStringLiteral("Preset saved"), QStringLiteral("slider.horizontal.3"));
                      });
}
