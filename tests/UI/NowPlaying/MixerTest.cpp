/*
 * Checks the mixer's meters, row layout, stem look, fader drag and model with a fake player and a
 * clock moved by hand, so that decay and layout come out as exact numbers. The smaller parts are
 * tested alone. The model tests share MixerRig: they change the mix through the player, the model
 * or the settings, then read back rows, chips, the player's call log and the overlays' messages.
 * Each rig keeps its settings in its own temporary directory, so presets and locks do not pass
 * from one test to the next.
 */
#include "Core/Settings.h"
#include "Playback/CustomPreset.h"
#include "Playback/MixPresets.h"
#include "UI/Components/controls/RelativeFaderDrag.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/NowPlaying/Meters.h"
#include "UI/NowPlaying/MixerModel.h"
#include "UI/NowPlaying/MixerRows.h"
#include "UI/NowPlaying/StemLook.h"
#include "support/FakePlayer.h"
#include "support/ManualDelays.h"
#include "support/TestUtil.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A clock the test moves by hand, in nanoseconds of uptime.
struct FakeClock {
    // The tests count on differences alone: a meter's first step has no earlier time to measure
    // from, so the starting value does not show in a result.
    qint64 now = 5'000'000'000;
    Meters::Clock fn() {
        // The returned function reads this object, not a copy, so a later advance() reaches meters
        // already built. The FakeClock has to stay in place for as long as they use it.
        return [this] { return now; };
    }
    // Moves time without stepping anything: the new time shows only at the next step() or tick().
    void advance(double seconds) { now += qint64(seconds * 1e9); }
};

Meters::Levels fixed(std::vector<float> values) {
    return [values](std::vector<float> &out) {
        // Bounded by both sizes: a short list leaves the remaining slots as the caller set them,
        // and surplus values are dropped instead of written past the buffer.
        for (size_t i = 0; i < out.size() && i < values.size(); ++i)
            out[i] = values[i];
        // True means that levels were heard; on false the meters ignore the buffer and decay.
        return true;
    };
}

// The order gives the row numbers used below: in kSix guitar is row 3 and piano row 4, in kFour
// other is row 3.
const QStringList kSix = {"vocals", "drums", "bass", "guitar", "piano", "other"};
const QStringList kFour = {"vocals", "drums", "bass", "other"};

// The fields are positional: level, muted, solo.
StemSetting muted() { return StemSetting{StemSetting::defaultLevel, true, false}; }
StemSetting solo() { return StemSetting{StemSetting::defaultLevel, false, true}; }

// Members are built from top to bottom and destroyed in reverse, so the order matters: settings
// needs the directory's path, and the model takes the settings, player, overlays and clock, which
// must exist before it and outlive it.
struct MixerRig {
    QTemporaryDir dir;
    Settings settings{dir.path()};
    ManualDelays delays;
    Overlays overlays{delays};
    FakePlayer player;
    FakeClock clock;
    MixerModel model{NowPlayingDeps{.settings = &settings}, &player, &overlays, clock.fn()};
    // Checks each signal and index of the rows against Qt's model rules and aborts the run on a
    // breach, so every test with a rig also tests the model's row handling.
    QAbstractItemModelTester rowsTester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester chipsTester{model.chips(), QAbstractItemModelTester::FailureReportingMode::Fatal};

    QStringList chipTexts() {
        QStringList out;
        for (const MixerChip &c : model.chips()->chips())
            out << c.text;
        return out;
    }
    // Points into the chips model's list, so it holds only until the chips change. The tests
    // therefore look a chip up again after each action. Null when no chip has that text.
    const MixerChip *chip(const QString &text) {
        for (const MixerChip &c : model.chips()->chips())
            if (c.text == text)
                return &c;
        return nullptr;
    }
    int chipRow(const QString &text) {
        const auto &chips = model.chips()->chips();
        for (int i = 0; i < chips.size(); ++i)
            if (chips[i].text == text)
                return i;
        return -1;
    }
    QStringList menuTitles() {
        QStringList out;
        for (const SheetAction &a : model.chipMenu()->items())
            out << a.title;
        return out;
    }
    // Runs the entry of the menu opened last, so openChipMenu() must come first. Returning
    // straight from trigger() ends the loop before it can read items again, as the action may
    // change the menu.
    void runMenu(const QString &title) {
        const auto &items = model.chipMenu()->items();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].title == title)
                return model.chipMenu()->trigger(i);
        ADD_FAILURE() << "no menu entry " << title.toStdString();
    }
};

} // namespace

TEST(Meters, Ballistics) {
    FakeClock clock;
    Meters m(clock.fn());
    // The first step shows the level as it is: there is nothing to decay from.
    EXPECT_FLOAT_EQ(m.step(fixed({0.5f}), 1)[0], 0.5f);

    Meters fall(clock.fn());
    fall.step(fixed({0.8f}), 1);
    clock.advance(0.13);
    // The fall is exponential with a time constant of 0.13 s, so after exactly that long in
    // silence 1/e of the level is left.
    EXPECT_NEAR(fall.step(fixed({0.f}), 1)[0], 0.8 * std::exp(-1.0), 1e-4); // 0.294
    // Louder shows at once, whatever was shown.
    clock.advance(0.001);
    EXPECT_FLOAT_EQ(fall.step(fixed({0.9f}), 1)[0], 0.9f);

    // A ninth stem has no slot in the engine's levels.
    Meters nine(clock.fn());
    const QList<float> shown = nine.step(fixed({.1f, .2f, .3f, .4f, .5f, .6f, .7f, .8f, .9f}), 9);
    ASSERT_EQ(shown.size(), 9);
    EXPECT_FLOAT_EQ(shown[7], 0.8f);
    EXPECT_EQ(shown[8], 0.f);

    // A new stem count starts every meter from 0.
    Meters count(clock.fn());
    // Without the restart, the old 0.7 would still show about 0.65 after 0.01 s.
    count.step(fixed({0.7f, 0.7f}), 2);
    clock.advance(0.01);
    const QList<float> three = count.step(fixed({0.f, 0.f, 0.f}), 3);
    EXPECT_EQ(three, QList<float>({0.f, 0.f, 0.f}));

    // No engine, or an engine that hears nothing: every meter decays.
    for (const Meters::Levels &none : {Meters::Levels(), Meters::Levels([](std::vector<float> &out) {
                                           out.assign(out.size(), 1.f); // not to be read
                                           return false;
                                       })}) {
        // Both kinds of silence need a fresh meter, so that each starts its fall from 0.6.
        Meters d(clock.fn());
        d.step(fixed({0.6f}), 1);
        clock.advance(0.3);
        const float after = d.step(none, 1)[0];
        // 0.6 * exp(-2.31) is about 0.06. Had the refused buffer been read, the meter would show
        // 1.
        EXPECT_NEAR(after, 0.6 * std::exp(-0.3 / 0.13), 1e-4);
    }

    // Fallen below the 48 dB scale, a meter shows 0 and is at rest.
    Meters rest(clock.fn());
    // Two levels, so that one meter comes to rest before the other: the scale ends near 0.004, and
    // after 0.7 s the 0.5 has fallen to 0.0023 while the 1.0 is still above it. Rest needs both at
    // 0.
    rest.step(fixed({1.f, 0.5f}), 2);
    EXPECT_FALSE(rest.atRest());
    clock.advance(0.7); // 1.0 falls to 0.0046
    // The empty braces make an empty function, the same as having no engine.
    EXPECT_GT(rest.step({}, 2)[0], 0.f);
    EXPECT_EQ(rest.shown()[1], 0.f);
    EXPECT_FALSE(rest.atRest());
    clock.advance(0.1);
    EXPECT_EQ(rest.step({}, 2), QList<float>({0.f, 0.f}));
    EXPECT_TRUE(rest.atRest());
}

TEST(MixerRows, Layout) {
    struct Case {
        const char *name;
        double h, chips;
        int n;
        bool roomy, spread;
        double row, gap;
    };
    const Case cases[] = {
        {"four stems in 400", 400, 48, 4, false, false, 62, 28},
        {"crowded rows stop at 30", 200, 48, 8, false, false, 30, 0},
        {"spread rows stop at 40", 200, 48, 8, false, true, 40, 0},
        {"roomy rows at least 68", 300, 48, 6, true, false, 68, 0},
        {"roomy rows grow", 900, 48, 4, true, false, (900 - 56) / 4.0, 0},
        {"one stem counts once", 400, 48, 0, false, false, 62, (400 - 62) / 2.0 - 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The plain case, traced: four rows of 62 take 248 of 400, half of the remaining 152 is
        // 76, and the 48 of the chips leaves a gap of 28. Eight rows of 30 need 240, more than the
        // 200 there is, so the gap stops at 0 instead of going negative.
        const MixerRows r = mixerRows(c.h, c.chips, c.n, c.roomy, c.spread);
        EXPECT_DOUBLE_EQ(r.rowHeight, c.row);
        EXPECT_DOUBLE_EQ(r.topGap, c.gap);
    }
}

TEST(StemLook, PercentMeterLabelColour) {
    // The percentage is the square of level / 0.8: 0.4 gives 0.25, so 25, and 1.0 gives 1.5625, so
    // 156. Levels outside 0 to 1 are clamped, and NaN counts as 0.
    const std::pair<float, int> percents[] = {{0.f, 0},    {0.4f, 25}, {0.8f, 100}, {1.f, 156},
                                              {1.3f, 156}, {-0.2f, 0}, {NAN, 0}};
    for (const auto &[level, pct] : percents)
        EXPECT_EQ(StemLook::percent(level), pct) << level;
    EXPECT_DOUBLE_EQ(StemLook::meterFill(1.f), 1.0);
    EXPECT_LE(StemLook::meterFill(0.004f), 0.01); // no bar at -48 dBFS
    EXPECT_EQ(StemLook::meterFill(0.f), 0.0);
    // The fill is linear in decibels over 48 dB, so -24 dB is half a bar.
    EXPECT_NEAR(StemLook::meterFill(std::pow(10.f, -24.f / 20.f)), 0.5, 1e-3);
    EXPECT_EQ(StemLook::label("mix"), "Original Mix");
    EXPECT_EQ(StemLook::label("vocals"), "Vocals");
    EXPECT_EQ(StemLook::color("mix"), QColor(0x8E, 0x8E, 0x93));
    EXPECT_EQ(StemLook::color("theremin"), QColor(0x8E, 0x8E, 0x93));
    EXPECT_EQ(StemLook::color("vocals"), QColor(0xFF, 0x7A, 0xB6));
}

TEST(RelativeFaderDrag, MovesByTravelSnapsAndClamps) {
    RelativeFaderDrag d;
    d.setTrackWidth(200);
    d.setDetent(0.8);
    d.setValue(0.5);
    QList<double> got;
    // Passing the value back in the middle of a drag must not move the drag's starting point: the
    // steps below are all measured from 0.5, though the value has changed by then.
    QObject::connect(&d, &RelativeFaderDrag::changed, [&](double v) {
        got << v;
        d.setValue(v); // the owner passes it back
    });
    QSignalSpy ticks(&d, &RelativeFaderDrag::snapped);
    struct Step {
        double dx;
        double value;
        int ticks;
    };
    // From 0.5 on a 200 wide track: 0.28 of travel is 56 points.
    const Step steps[] = {
        {0, 0.5, 0},    // touch-down reports the value where it was, not where the finger is
        {56, 0.8, 1},   // 0.78: held at the detent, one tick
        {58, 0.8, 1},   // still inside: no second tick
        {40, 0.7, 1},   // out again: no tick
        {60, 0.8, 2},   // back: ticks again
        {500, 1.0, 2},  // past the end
        {-500, 0.0, 2}, // past the start
    };
    for (const Step &s : steps) {
        // The argument is the whole travel since touch-down, not the distance since the last call:
        // 40 after 58 gives 0.5 + 40 / 200 = 0.7.
        d.move(s.dx);
        ASSERT_FALSE(got.isEmpty());
        EXPECT_DOUBLE_EQ(got.back(), s.value) << s.dx;
        EXPECT_EQ(ticks.size(), s.ticks) << s.dx;
    }
    d.release();
    EXPECT_FALSE(d.dragging());

    // A stored value above 1: the drag starts there and clamps.
    d.setValue(1.3);
    // 1.3 - 10 / 200 is 1.25, still above the end, so the first movement reports 1.0.
    d.move(-10);
    EXPECT_DOUBLE_EQ(got.back(), 1.0);
    d.release();

    // A narrow control's track counts as 1 point.
    d.setTrackWidth(0.5);
    d.setValue(0.2);
    // With the track taken as 1 point, 0.3 of travel adds 0.3. Dividing by the real 0.5 would add
    // 0.6 and give 0.8.
    d.move(0.3);
    EXPECT_DOUBLE_EQ(got.back(), 0.5);
    d.release();

    // Disabled: no call at all.
    const qsizetype before = got.size();
    d.setEnabled(false);
    d.move(0);
    d.move(30);
    EXPECT_EQ(got.size(), before);
}

TEST(MixerModel, RowsFollowTheLiveMix) {
    MixerRig r;
    // Stems left out of the map keep the default setting, which is why vocals reads 100 percent.
    // Bass at 0.4 is half the default level and so reads 25.
    r.player.setStems(SourceKind::Stems, kSix, {{"drums", muted()}, {"bass", StemSetting{0.4f, false, true}}});
    ASSERT_EQ(r.model.rowCount(), 6);
    const auto at = [&](int row, int role) { return r.model.index(row).data(role); };
    EXPECT_EQ(at(0, MixerModel::LabelRole).toString(), "Vocals");
    EXPECT_EQ(at(0, MixerModel::PercentRole).toInt(), 100);
    EXPECT_TRUE(at(1, MixerModel::MutedRole).toBool());
    EXPECT_EQ(at(1, MixerModel::MeterRole).toDouble(), -1); // muted: no meter
    EXPECT_EQ(at(2, MixerModel::PercentRole).toInt(), 25);
    EXPECT_TRUE(at(2, MixerModel::SoloRole).toBool());
    EXPECT_TRUE(at(0, MixerModel::EnabledRole).toBool());

    // A level change touches its row only, and not the meter.
    QSignalSpy changed(&r.model, &QAbstractItemModel::dataChanged);
    // The model passes the change to the player, and the row then shows the player's mix: 1.0
    // reads as 156 percent.
    r.model.setLevel(0, 1.0);
    EXPECT_EQ(r.player.calls.back(), "level vocals 1");
    ASSERT_GE(changed.size(), 1);
    const auto first = changed[0];
    EXPECT_EQ(first[0].toModelIndex().row(), 0);
    EXPECT_EQ(first[1].toModelIndex().row(), 0);
    // Meters are reported by the tick alone, so moving a fader leaves them out of the changed
    // roles.
    EXPECT_FALSE(first[2].value<QList<int>>().contains(MixerModel::MeterRole));
    EXPECT_EQ(at(0, MixerModel::PercentRole).toInt(), 156);

    r.model.toggleMute(3);
    r.model.toggleSolo(4);
    EXPECT_EQ(r.player.calls.mid(r.player.calls.size() - 2), QStringList({"mute guitar", "solo piano"}));
    EXPECT_TRUE(at(3, MixerModel::MutedRole).toBool());

    // The original file: one disabled line, no chips, the card.
    r.player.setStems(SourceKind::Original, {"mix"});
    ASSERT_EQ(r.model.rowCount(), 1);
    EXPECT_TRUE(r.model.original());
    EXPECT_EQ(at(0, MixerModel::LabelRole).toString(), "Original Mix");
    EXPECT_FALSE(at(0, MixerModel::EnabledRole).toBool());
    EXPECT_EQ(at(0, MixerModel::MeterRole).toDouble(), -1);
    EXPECT_EQ(r.model.chips()->count(), 0);
}

TEST(MixerModel, TimerRunsOnlyWhileStemsPlayAndTheTickTouchesMetersOnly) {
    // The cases run in order on one rig, each starting from the meters the one before left. The
    // clock stands still except where a case has fallen set, so a pause alone leaves the meters up
    // and the timer running.
    MixerRig r;
    r.player.setLevels(fixed({1.f, 0.1f, 0.01f, 0.004f}));
    r.player.setStems(SourceKind::Stems, kFour);
    struct Case {
        const char *name;
        SourceKind source;
        bool play, shown, ticking;
        bool fallen; // a second on: what the meters showed has fallen to rest
    };
    const Case cases[] = {
        {"all three", SourceKind::Stems, true, true, true, false},
        {"paused: the meters still fall", SourceKind::Stems, false, true, true, false},
        {"paused, at rest", SourceKind::Stems, false, true, false, true},
        {"hidden", SourceKind::Stems, true, false, false, false},
        {"original file, at rest", SourceKind::Original, true, true, false, true},
        {"all three again", SourceKind::Stems, true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        r.player.setStems(c.source, c.source == SourceKind::Original ? QStringList{"mix"} : kFour);
        r.player.setPlayWhenReady(c.play);
        r.model.setShown(c.shown);
        if (c.fallen) {
            // After a second a full meter is down to about 0.0005, below the scale. The fixed
            // levels still offer 1.0, so the zeros also show that they are not used when paused or
            // on the original file.
            r.clock.advance(1.0);
            r.model.tick();
            EXPECT_EQ(r.model.levels(), QList<float>(r.model.rowCount(), 0.f));
        }
        EXPECT_EQ(r.model.ticking(), c.ticking);
    }
    QSignalSpy changed(&r.model, &QAbstractItemModel::dataChanged);
    r.clock.advance(0.033);
    r.model.tick();
    // One signal covers all four rows, rather than one for each row. It relies on the last case
    // having left the model playing and shown.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>({MixerModel::MeterRole}));
    EXPECT_DOUBLE_EQ(r.model.index(0).data(MixerModel::MeterRole).toDouble(), 1.0);
    // 0.1 is -20 dB, which is 28 of the 48 dB up the scale.
    EXPECT_NEAR(r.model.index(1).data(MixerModel::MeterRole).toDouble(), 28.0 / 48, 1e-3);
    EXPECT_LE(r.model.index(3).data(MixerModel::MeterRole).toDouble(), 0.01);
    // The timer really ticks.
    changed.clear();
    // Here the event loop runs and the timer fires by itself. The clock and levels stand still, so
    // a tick has to report its rows even when no meter has moved; skipping unchanged values would
    // make this time out.
    EXPECT_TRUE(testutil::spinUntil([&] { return changed.size() >= 2; }));
}

TEST(MixerModel, SaveChipsAndThisSong) {
    MixerRig r;
    r.player.setCurrent("k1");
    r.player.setStems(SourceKind::Stems, kFour);
    EXPECT_EQ(r.chipTexts().mid(0, 2), QStringList({"Save", "New Preset"}));
    EXPECT_EQ(r.chip("Save")->icon, "bookmark");

    // The mix is still the full mix here, so that is what gets saved for the song.
    r.model.tapChip(r.chipRow("Save"));
    EXPECT_EQ(r.player.calls.back(), "save song mix");
    EXPECT_EQ(r.overlays.hud().text, "Mix saved for this song");
    ASSERT_NE(r.chip("Saved"), nullptr);
    EXPECT_TRUE(r.chip("Saved")->selected);
    EXPECT_EQ(r.chip("Saved")->icon, "bookmark.fill");
    EXPECT_EQ(r.chip("This Song"), nullptr);

    // The live mix moves away from the saved one: both chips.
    r.model.setLevel(0, 0.4);
    EXPECT_EQ(r.chipTexts().mid(0, 3), QStringList({"Save", "This Song", "New Preset"}));
    r.model.tapChip(r.chipRow("This Song"));
    EXPECT_EQ(r.player.calls.back(), "apply");
    // normalized() leaves nothing for a full mix, so empty means that the saved mix is back in
    // force.
    EXPECT_TRUE(MixPresets::normalized(r.player.mix()).isEmpty());
    EXPECT_EQ(r.chipTexts().mid(0, 2), QStringList({"Saved", "New Preset"}));

    r.model.tapChip(r.chipRow("Saved"));
    EXPECT_EQ(r.player.calls.back(), "remove song mix");
    EXPECT_EQ(r.overlays.hud().text, "Removed this song's mix");
    EXPECT_EQ(r.overlays.hud().icon, "bookmark.slash");
    EXPECT_EQ(r.chipTexts()[0], "Save");
}

TEST(MixerModel, PresetChips) {
    MixerRig r;
    // No guitar stem: No Guitar is not offered.
    r.player.setStems(SourceKind::Stems, kFour);
    EXPECT_EQ(r.chipTexts(), QStringList({"Save", "New Preset", "Full Mix", "Karaoke", "A Cappella", "No Drums",
                                          "Rhythm", "No Bass"}));
    EXPECT_TRUE(r.chip("Full Mix")->selected);
    QSignalSpy flips(&r.model, &MixerModel::chipSelectionFlipped);

    r.model.tapChip(r.chipRow("Karaoke"));
    EXPECT_TRUE(r.player.mix().value("vocals").muted);
    EXPECT_TRUE(r.chip("Karaoke")->selected);
    EXPECT_FALSE(r.chip("Full Mix")->selected);
    // One flip for Full Mix going off and one for Karaoke coming on; chips that stay as they were
    // are not reported.
    EXPECT_EQ(flips.size(), 2);
    // Tapping the preset in force goes back to the full mix.
    r.model.tapChip(r.chipRow("Karaoke"));
    EXPECT_TRUE(MixPresets::normalized(r.player.mix()).isEmpty());
    EXPECT_TRUE(r.chip("Full Mix")->selected);

    // Lock: the lock icon, the preset applied; its menu then offers Unlock.
    ASSERT_TRUE(r.model.openChipMenu(r.chipRow("No Drums")));
    EXPECT_EQ(r.menuTitles(), QStringList({"Lock for All Songs", "Edit Stems"}));
    r.runMenu("Lock for All Songs");
    // Ids of built-in presets are the name after "b:", the same form the hidden list below uses.
    EXPECT_EQ(r.settings.lockedPreset(), "b:No Drums");
    EXPECT_EQ(r.chip("No Drums")->icon, "lock.fill");
    EXPECT_TRUE(r.chip("No Drums")->selected);
    ASSERT_TRUE(r.model.openChipMenu(r.chipRow("No Drums")));
    EXPECT_EQ(r.menuTitles(), QStringList({"Unlock", "Edit Stems"}));
    r.runMenu("Unlock");
    EXPECT_EQ(r.settings.lockedPreset(), "");
    // Unlocking clears the setting and the icon but does not touch the live mix.
    EXPECT_TRUE(r.chip("No Drums")->selected); // the mix stays
    EXPECT_TRUE(r.chip("No Drums")->icon.isEmpty());

    QSignalSpy edit(&r.model, &MixerModel::editStemsRequested);
    ASSERT_TRUE(r.model.openChipMenu(r.chipRow("Rhythm")));
    r.runMenu("Edit Stems");
    EXPECT_EQ(edit.size(), 1);
    // Save is not a preset, so it has no menu and the call reports false.
    EXPECT_FALSE(r.model.openChipMenu(r.chipRow("Save")));

    // "acapella" renames the built-in only; an own preset of that name keeps it and can be deleted.
    CustomPreset::add(r.settings, "A Cappella", {{"drums", muted()}});
    // The settings are changed directly, with no call to the model, so these checks also show that
    // the chips follow the settings.
    r.settings.setAcapella(true);
    EXPECT_NE(r.chip("Acapella"), nullptr);
    EXPECT_NE(r.chip("A Cappella"), nullptr);
    EXPECT_TRUE(r.chip("A Cappella")->custom);
    ASSERT_TRUE(r.model.openChipMenu(r.chipRow("A Cappella")));
    EXPECT_EQ(r.menuTitles(), QStringList({"Lock for All Songs", "Edit Stems", "Delete Preset"}));
    r.runMenu("Delete Preset");
    EXPECT_EQ(r.chip("A Cappella"), nullptr);
    EXPECT_TRUE(CustomPreset::load(r.settings).isEmpty());

    // Hidden presets are left out.
    r.settings.setHiddenPresets("b:Rhythm\nb:Karaoke");
    EXPECT_EQ(r.chip("Rhythm"), nullptr);
    EXPECT_EQ(r.chip("Karaoke"), nullptr);
}

// Each break character becomes one space, then the ends are trimmed. Spaces inside are not merged,
// so a carriage return with a line feed leaves two.
TEST(MixerModel, NewPresetNamesAreOneLine) {
    struct Case {
        const char *name;
        QString typed;
        QString stored; // empty: nothing saved
    };
    const Case cases[] = {
        {"plain", "Late Night", "Late Night"},
        {"spaces around", "  Late Night\t", "Late Night"},
        {"line feed", "Late\nNight", "Late Night"},
        {"carriage return", "Late\r\nNight", "Late  Night"},
        {"next line", QStringLiteral("Late\u0085Night"), "Late Night"},
        {"line separator", QStringLiteral("Late\u2028Night"), "Late Night"},
        {"paragraph separator", QStringLiteral("Late\u2029Night"), "Late Night"},
        {"only spaces", "   ", ""},
        {"only a break", QStringLiteral("\u2028"), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each name, so that exactly one stored preset can be expected.
        MixerRig r;
        r.player.setStems(SourceKind::Stems, kFour, {{"bass", muted()}});
        r.model.tapChip(r.chipRow("New Preset"));
        ASSERT_TRUE(r.overlays.prompt().active());
        EXPECT_EQ(r.overlays.prompt().title, "Save Preset");
        EXPECT_EQ(r.overlays.prompt().messageText(), "Saves this mix for every song.");
        EXPECT_EQ(r.overlays.prompt().placeholder, "Preset name");
        r.overlays.acceptPrompt(c.typed);
        const QList<CustomPreset> stored = CustomPreset::load(r.settings);
        // A name with nothing left after trimming is dropped silently: no preset and no message.
        if (c.stored.isEmpty()) {
            EXPECT_TRUE(stored.isEmpty());
            EXPECT_FALSE(r.overlays.hud().active());
            continue;
        }
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].name, c.stored);
        EXPECT_TRUE(stored[0].mix.value("bass").muted);
        EXPECT_EQ(r.overlays.hud().text, "Preset saved");
        // Its id takes one line of the order, whole.
        MixPresets::setOrder(r.settings, MixPresets::ordered(r.settings));
        // Writes the order out and reads it back. A break left in the name would split the id over
        // two lines, and the preset would no longer be found whole at the front.
        EXPECT_EQ(MixPresets::ordered(r.settings).first().name, c.stored);
        ASSERT_NE(r.chip(c.stored), nullptr);
    }
}
