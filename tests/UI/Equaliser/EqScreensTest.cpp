/*
 * Drives the equaliser's three screen models against a real controller and reads the results back
 * from both sides: model calls are checked in the controller's stored profile, controller calls in
 * the model's rows and texts. A rig per test supplies a temporary folder, one injected speaker
 * output, a clipboard held in memory and overlays whose delays are advanced by hand. Sheets,
 * prompts and confirmations are answered through those overlays, so a menu has to be opened before
 * an entry is chosen. The last test swaps the injected output for a running sound server and is
 * skipped without one.
 */
#include "EQ/EqController.h"
#include "Platform/AudioSession.h"
#include "Platform/SoundServer.h"
#include "UI/Components/services/ClipboardPort.h"
#include "UI/Equaliser/EqFilterPageModel.h"
#include "UI/Equaliser/EqFiltersModel.h"
#include "UI/Equaliser/EqFormat.h"
#include "UI/Equaliser/EqGeometry.h"
#include "UI/Equaliser/EqScreenModel.h"
#include "UiRig.h"
#include "support/TestUtil.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The texts show negative numbers with U+2212, not the ASCII hyphen, so expected strings are built
// from this. It is also fed into a prompt, to show that typed numbers may carry it.
const QString M = QString(QChar(0x2212));

// Holds the clipboard as an optional: nullopt stands for nothing on it, which differs from an
// empty text. Tests set `held` before a paste and read it after a copy.
struct FakeClipboard : ClipboardPort {
    std::optional<QString> held;
    std::optional<QString> text() const override { return held; }
    void setText(const QString &t) override { held = t; }
};

// The controller is given a pointer to `session`, so `session` is declared first and outlives it.
// Tests declare their models after the rig for the same reason: they go before the controller and
// the overlays they point to.
struct EqRig {
    UiRig rig;
    QTemporaryDir dir;
    AudioSession session;
    std::unique_ptr<EqController> eq;
    FakeClipboard clipboard;

    // `json`: the stored "eq.json"; empty: a first run (Flat, and Small Speaker Tune on the speaker).
    explicit EqRig(const QByteArray &json = {}) {
        // The output is in place before the controller is built, so the profile for the speaker
        // can be worked out from the start.
        session.injectOutputs(QList<AudioPort>{{AudioPort::builtInSpeaker, "Speakers", "speakers"}}, false);
        if (!json.isEmpty()) {
            // The file object lives only in this block: its destructor flushes and closes it
            // before the controller below is built on the folder. With empty `json` no file is
            // made at all.
            QFile f(dir.filePath("eq.json"));
            f.open(QIODevice::WriteOnly);
            f.write(json);
        }
        eq = std::make_unique<EqController>(dir.path(), &session);
    }
    Overlays &overlays() { return rig.overlays(); }
    // Chooses the open sheet's entry with this title; false when there is none.
    bool choose(const QString &title) {
        // This is a reference to the sheet's own list, which a choice may replace; the loop
        // therefore returns straight after choosing and doesn't read it again.
        const QList<SheetAction> &items = overlays().actionItems()->items();
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].title == title) {
                overlays().chooseAction(i);
                // Moves the rig's clock on by the replacement delay, so a prompt or confirmation
                // that follows the sheet is already up when this returns. The tests look for it on
                // the next line.
                rig.delays.advance(Overlays::replaceDelayMs);
                return true;
            }
        }
        return false;
    }
    QStringList titles() {
        QStringList out;
        for (const SheetAction &a : overlays().actionItems()->items())
            out << a.title;
        return out;
    }
};

// The smallest stored state: one flat profile that is the default and linked to no device. With
// automatic on, the speaker matches nothing and falls back to it, so tests can address "flat" by
// id and start from zero gains and no preamp.
const QByteArray kOneProfile = R"({"enabled":true,"automatic":true,"defaultId":"flat","antiClip":true,
  "profiles":[{"id":"flat","name":"Flat","gains":[0,0,0,0,0,0,0,0,0,0],"devices":[],"filters":[],"preamp":0}]})";

} // namespace

TEST(EqScreenModel, NoProfileShowsSwitchesAndDefault) {
    // Without a profile (or a controller) there are no bands and the output uses the default.
    UiRig rig;
    // Empty deps leave the controller pointer null, so each call below runs the model's path
    // without one.
    EqScreenModel m(EqualiserDeps{}, &rig.ui());
    EXPECT_FALSE(m.hasActive());
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.outputValue(), "Default");
    EXPECT_EQ(m.filtersValue(), "None");
    EXPECT_EQ(m.preampText(), "off");
    m.setBand(0, 1); // nothing to change, nothing breaks
    m.profilesSheet();
    EXPECT_FALSE(rig.overlays().actions().active());
}

TEST(EqScreenModel, BandsReadoutsAndOneRowPerChange) {
    EqRig r(kOneProfile);
    EqScreenModel m(EqualiserDeps{.equaliser = r.eq.get()}, &r.rig.ui());
    // Checks the item model's contract on each signal and aborts at the first breach, so wrong row
    // counts or indexes fail here even where no expectation looks at them.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(m.rowCount(), 10);
    EXPECT_EQ(m.outputValue(), "Default"); // no profile lists the speaker
    EXPECT_EQ(m.header(), "Flat");
    EXPECT_EQ(m.index(5).data(EqScreenModel::CaptionRole).toString(), "1K");

    struct Case {
        float db;
        const char *text;
        bool accent;
    };
    // The accent follows the text as rounded, not the raw gain: 0.06 shows as +0.1 and is
    // accented, 0.04 shows as 0.0 and isn't. The -3 case leaves its text empty because the
    // expected string is put together from M below. Neighbouring cases have different gains, so
    // each one is a real change.
    const Case cases[] = {{0.06f, "+0.1", true}, {0.04f, "0.0", false}, {-3, "", true}, {12, "+12.0", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        // A new spy per case starts from zero, so the count below belongs to this one gain change.
        QSignalSpy rows(&m, &QAbstractItemModel::dataChanged);
        r.eq->setGain("flat", 2, c.db);
        ASSERT_EQ(rows.count(), 1);
        EXPECT_EQ(rows[0][0].toModelIndex().row(), 2);
        EXPECT_EQ(m.index(2).data(EqScreenModel::TextRole).toString(), c.db == -3 ? M + "3.0" : QString(c.text));
        EXPECT_EQ(m.index(2).data(EqScreenModel::AccentRole).toBool(), c.accent);
    }
    // The slider's top is exactly +12.0; every slider gain is a whole number of tenths.
    m.setBand(7, 1.0);
    EXPECT_EQ(r.eq->active()->gains[7], 12.0f);
    // A slider position from -1 to 1 is scaled by 12 dB and rounded to a tenth: 0.337 gives 4.044,
    // stored as 4.0, and -0.123 gives -1.476, stored as -1.5.
    m.setBand(7, 0.337);
    EXPECT_FLOAT_EQ(r.eq->active()->gains[7], 4.0f);
    m.setBand(7, -0.123);
    EXPECT_FLOAT_EQ(r.eq->active()->gains[7], -1.5f);
}

// The name shown is the profile's own: moving a band or loading a preset changes its curve, never its name.
TEST(EqScreenModel, AnEditKeepsTheProfilesName) {
    EqRig r(kOneProfile);
    EqScreenModel m(EqualiserDeps{.equaliser = r.eq.get()}, &r.rig.ui());
    m.setBand(2, -1.0);
    EXPECT_EQ(r.eq->active()->gains[2], -12.0f);
    EXPECT_EQ(m.activeName(), "Flat");
    EXPECT_EQ(m.header(), "Flat");
    m.presetsSheet();
    // The preset overwrites the curve in place: band 0 goes from 0 to 5 while the list of profiles
    // still holds the one name, so no second profile was made for it.
    ASSERT_TRUE(r.choose("Rock"));
    EXPECT_EQ(r.eq->active()->gains[0], 5.0f);
    EXPECT_EQ(m.activeName(), "Flat");
    EXPECT_EQ(m.profileNames(), QStringList{"Flat"});
}

TEST(EqScreenModel, PreampFiltersAndPresets) {
    EqRig r(kOneProfile);
    EqScreenModel m(EqualiserDeps{.equaliser = r.eq.get()}, &r.rig.ui());
    EXPECT_EQ(m.preampText(), "off");
    EXPECT_EQ(m.filtersValue(), "None");
    r.eq->setGain("flat", 5, 6);
    EXPECT_EQ(m.preampText(), M + "6.0 dB"); // anti-clipping takes the 6 dB boost back
    m.setAntiClip(false);
    // The -6 dB came from anti-clipping alone. The profile's own preamp is still 0, so switching
    // the protection off brings back "off".
    EXPECT_EQ(m.preampText(), "off");
    EqFilter f = EqFormat::newFilter(FilterType::Peak);
    // A filter that is present but switched off must read "0 on", which sets it apart from "None"
    // for a profile without filters.
    f.on = false;
    r.eq->putFilter("flat", f);
    EXPECT_EQ(m.filtersValue(), "0 on");
    // A preamp of its own and one filter are in place before the preset is loaded, so the checks
    // at the end can show that a preset replaces the gains and nothing else here.
    r.eq->setPreamp("flat", -2);
    m.presetsSheet();
    EXPECT_EQ(r.overlays().actions().title, "Load Preset");
    EXPECT_EQ(r.titles().size(), 21);
    EXPECT_EQ(m.presetsValue(), "Flat, Acoustic…");
    ASSERT_TRUE(r.choose("Bass Booster"));
    EXPECT_EQ(r.eq->active()->gains[0], 5.5f);
    EXPECT_EQ(r.eq->active()->preamp, -2.0f); // filters and preamp stay
    EXPECT_EQ(r.eq->active()->filters.size(), 1);
}

TEST(EqScreenModel, ProfilesPinDuplicateAndDelete) {
    EqRig r(kOneProfile);
    EqScreenModel m(EqualiserDeps{.equaliser = r.eq.get()}, &r.rig.ui());
    m.profileMenu();
    EXPECT_EQ(r.titles(), (QStringList{"Use for Speakers", "Rename…", "Duplicate"})); // default, single
    ASSERT_TRUE(r.choose("Duplicate"));
    // The copy becomes the active profile by being pinned, so automatic goes off with it.
    // Otherwise the unlinked speaker would fall back to the default, Flat, and the copy would not
    // be heard.
    EXPECT_EQ(m.activeName(), "Flat Copy");
    EXPECT_FALSE(m.automatic());
    EXPECT_EQ(m.header(), "Flat Copy (manual)");
    EXPECT_EQ(m.modeFooter(), "Keeps the profile you picked on every output.");
    m.profileMenu();
    // These two entries were missing from the first menu: that profile was already the default and
    // the last one left. The copy is neither, so it gets both.
    EXPECT_TRUE(r.titles().contains("Make Default"));
    EXPECT_TRUE(r.titles().contains("Delete Profile"));
    ASSERT_TRUE(r.choose("Duplicate"));
    EXPECT_EQ(m.activeName(), "Flat Copy Copy");
    EXPECT_TRUE(r.eq->active()->devices.isEmpty());

    // Picking the active profile pins it too.
    m.setAutomatic(true);
    // Back in automatic mode the choice is made afresh: no profile lists the speaker, so the
    // default wins over the copy pinned before.
    EXPECT_EQ(m.activeName(), "Flat");
    m.pin(m.activeIndex());
    EXPECT_FALSE(r.eq->state().automatic);
    EXPECT_EQ(r.eq->state().manualId, std::optional<QString>("flat"));

    // A new profile from the sheet: trimmed, linked to the output, pinned.
    m.profilesSheet();
    EXPECT_EQ(r.titles().first(), "✓ Flat");
    ASSERT_TRUE(r.choose("New Profile…"));
    ASSERT_TRUE(r.overlays().prompt().active());
    // The spaces are trimmed from the name. The output's value then reads "Studio" instead of
    // "Default", which shows the new profile was linked to the speaker and not just selected.
    r.overlays().acceptPrompt("  Studio  ");
    EXPECT_EQ(m.activeName(), "Studio");
    EXPECT_EQ(m.outputValue(), "Studio");

    // Deleting asks first.
    m.profileMenu();
    ASSERT_TRUE(r.choose("Delete Profile"));
    ASSERT_TRUE(r.overlays().confirm().active());
    EXPECT_EQ(r.overlays().confirm().title, "Delete “Studio”?");
    r.overlays().acceptConfirm();
    // Studio is gone and the three others keep the order in which they were made.
    EXPECT_EQ(m.profileNames(), (QStringList{"Flat", "Flat Copy", "Flat Copy Copy"}));
}

TEST(EqFiltersModel, TapOpensTheNearHandleOnly) {
    EqRig r(kOneProfile);
    EqFilter f = EqFormat::newFilter(FilterType::Peak); // 1 kHz, +3 dB
    r.eq->putFilter("flat", f);
    EqFiltersModel m(EqualiserDeps{.equaliser = r.eq.get(), .clipboard = &r.clipboard}, &r.rig.ui());
    m.setProfileId("flat");
    const double w = 360, x = EqGeometry::xOf(1000, w);
    // Only the horizontal distance decides here: 40 to the right misses, while 39 to the left hits
    // although y is 500. The miss must also leave the navigation path alone.
    EXPECT_FALSE(m.tap(x + 40, 85, w));
    EXPECT_EQ(r.rig.ui().depth(r.rig.ui().tab()), 0);
    EXPECT_TRUE(m.tap(x - 39, 500, w));
    ASSERT_EQ(r.rig.ui().depth(r.rig.ui().tab()), 1);
    // The route carries the profile's id and the filter's id, not a row number, so it still names
    // the same filter after the rows shift.
    EXPECT_EQ(r.rig.ui().path(r.rig.ui().tabValue()).last(), Route::eqFilterPage("flat", f.id));
}

TEST(EqFiltersModel, RowsPreampAndOneRowPerChange) {
    EqRig r(kOneProfile);
    EqFiltersModel m(EqualiserDeps{.equaliser = r.eq.get(), .clipboard = &r.clipboard}, &r.rig.ui());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setProfileId("flat");
    r.eq->putFilter("flat", EqFormat::newFilter(FilterType::Peak));
    r.eq->putFilter("flat", EqFormat::newFilter(FilterType::HighPass));
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.index(0).data(EqFiltersModel::TitleRole).toString(), "1. Peak · 1 kHz");
    EXPECT_EQ(m.index(1).data(EqFiltersModel::SummaryRole).toString(), "24 dB/oct");
    // The spy is created after the two filters are added, so it counts just the switch that
    // follows.
    QSignalSpy rows(&m, &QAbstractItemModel::dataChanged);
    m.setFilterOn(1, false);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows[0][0].toModelIndex().row(), 1);
    EXPECT_FALSE(m.index(1).data(EqFiltersModel::OnRole).toBool());
    // The copy goes to the end: Peak, High Pass, Peak. Removing the first leaves High Pass, Peak,
    // and the copy's title moves from 3 to 2 because the number comes from the row.
    m.duplicate(0);
    EXPECT_EQ(m.rowCount(), 3);
    m.remove(0);
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.index(1).data(EqFiltersModel::TitleRole).toString(), "2. Peak · 1 kHz");

    // The fader's 0 to 1 spans -24 to +24 dB: 0.7 × 48 - 24 = 9.6, and the middle is exactly 0.
    m.setPreampPosition(0.7);
    EXPECT_FLOAT_EQ(r.eq->profile("flat")->preamp, 9.6f);
    EXPECT_EQ(m.preampText(), "+9.6 dB");
    m.setPreampPosition(0.5);
    EXPECT_EQ(r.eq->profile("flat")->preamp, 0.0f);
    m.preampPrompt();
    // Typed numbers may use U+2212 as the sign and a comma as the decimal mark. Text that isn't a
    // number, such as "loud" below, leaves the stored value as it was.
    r.overlays().acceptPrompt(M + "3,5");
    EXPECT_FLOAT_EQ(r.eq->profile("flat")->preamp, -3.5f);
    m.preampPrompt();
    r.overlays().acceptPrompt("loud");
    EXPECT_FLOAT_EQ(r.eq->profile("flat")->preamp, -3.5f);
}

TEST(EqFiltersModel, PasteAndCopy) {
    EqRig r(kOneProfile);
    EqFiltersModel m(EqualiserDeps{.equaliser = r.eq.get(), .clipboard = &r.clipboard}, &r.rig.ui());
    m.setProfileId("flat");
    // A preamp other than 0 makes it visible later whether an import without a preamp line left it
    // alone or reset it.
    r.eq->setPreamp("flat", -1);

    struct Case {
        const char *name;
        std::optional<QString> clip;
        QString hud;     // when nothing loads
        QString message; // the confirmation otherwise
    };
    // The order matters: the import case comes last, since the loop expects no "Remove All
    // Filters" entry while the profile is still empty, and the paste after the loop counts on the
    // one filter it leaves behind.
    const Case cases[] = {
        {"empty clipboard", std::nullopt, "No Equalizer APO filters on the clipboard", {}},
        {"no filters", QString("hello"), "No Equalizer APO filters on the clipboard", {}},
        {"one filter",
         QString("Filter 1: ON PK Fc 1000 Hz Gain 3 dB Q 1.41\n"),
         {},
         "Loads 1 filter into “Flat”, replacing its 0 filters."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        r.clipboard.held = c.clip;
        m.apoMenu();
        EXPECT_FALSE(r.titles().contains("Remove All Filters"));
        ASSERT_TRUE(r.choose("Paste APO Config"));
        if (!c.hud.isEmpty()) {
            EXPECT_EQ(r.overlays().hud().text, c.hud);
            EXPECT_FALSE(r.overlays().confirm().active());
            continue;
        }
        ASSERT_TRUE(r.overlays().confirm().active());
        EXPECT_EQ(r.overlays().confirm().message, c.message);
        r.overlays().acceptConfirm();
        EXPECT_EQ(r.overlays().hud().text, "Imported 1 filter");
        EXPECT_EQ(m.rowCount(), 1);
        EXPECT_EQ(r.eq->profile("flat")->preamp, -1.0f); // no preamp line: unchanged
    }

    // What a paste may carry is held to what a filter may be.
    r.clipboard.held = "Preamp: -6.2 dB\nFilter 1: ON PK Fc -5 Hz Gain 300 dB Q 1\nGraphicEQ: 25 0\n";
    // The frequency of -5 Hz is raised to 10 and the gain of 300 dB lowered to 24. The GraphicEQ
    // line is the one counted as skipped. The filter said to be replaced is the one imported by
    // the loop.
    m.importApo();
    ASSERT_TRUE(r.overlays().confirm().active());
    EXPECT_EQ(
        r.overlays().confirm().message,
        "Loads 1 filter and preamp " + M +
            "6.2 dB into “Flat”, replacing its 1 filter. 1 line it doesn't understand (GraphicEQ, Delay…) will be skipped.");
    r.overlays().acceptConfirm();
    // Still one filter, so the import replaces the list and doesn't add to it.
    ASSERT_EQ(r.eq->profile("flat")->filters.size(), 1);
    EXPECT_EQ(r.eq->profile("flat")->filters[0].freq, 10.0f);
    EXPECT_EQ(r.eq->profile("flat")->filters[0].gain, 24.0f);
    EXPECT_FLOAT_EQ(r.eq->profile("flat")->preamp, -6.2f);

    m.apoMenu();
    ASSERT_TRUE(r.choose("Copy as APO Config"));
    ASSERT_TRUE(r.clipboard.held.has_value());
    EXPECT_TRUE(r.clipboard.held->contains("Preamp"));
    EXPECT_EQ(r.overlays().hud().text, "Copied");
    m.apoMenu();
    ASSERT_TRUE(r.choose("Remove All Filters"));
    // Removal asks first, like an import that has filters to load. It empties the filters but
    // keeps the preamp that came with the last paste.
    r.overlays().acceptConfirm();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_FLOAT_EQ(r.eq->profile("flat")->preamp, -6.2f);
}

TEST(EqFiltersModel, AGoneProfileClosesItsOwnRouteInItsOwnTab) {
    // No stored file here: the test needs the profile with the id "speaker", which a first run
    // creates and kOneProfile lacks.
    EqRig r;
    Ui &ui = r.rig.ui();
    ui.selectTab(Tab::Settings);
    ui.push(Route::of(Route::Eq));
    ui.push(Route::eqFilters("speaker"));
    EqFiltersModel m(EqualiserDeps{.equaliser = r.eq.get(), .clipboard = &r.clipboard}, &ui);
    m.setProfileId("speaker");
    // The page appears while Settings is the selected tab. That is the tab it has to close itself
    // in later, whichever tab is in front by then.
    m.appeared();
    // The listener goes to another tab and pushes something there; the profile goes meanwhile.
    ui.selectTab(Tab::Songs);
    ui.push(Route::of(Route::Albums));
    r.eq->remove("speaker");
    // Settings loses just the filters page and keeps the equaliser page under it. Popping the
    // front tab instead would have taken Albums off Songs.
    EXPECT_EQ(ui.path(Tab::Settings), QList<Route>{Route::of(Route::Eq)});
    EXPECT_EQ(ui.path(Tab::Songs), QList<Route>{Route::of(Route::Albums)});
}

TEST(EqFilterPageModel, DragsFadersTypingAndTypes) {
    EqRig r(kOneProfile);
    EqFilter f = EqFormat::newFilter(FilterType::Peak);
    r.eq->putFilter("flat", f);
    EqFilterPageModel m(EqualiserDeps{.equaliser = r.eq.get()}, &r.rig.ui());
    m.setProfileId("flat");
    m.setFilterId(f.id);
    ASSERT_TRUE(m.exists());
    EXPECT_EQ(m.title(), "1. Peak");
    // Looks the filter up anew at each call and returns a copy, so every check sees what the
    // controller holds at that moment.
    const auto stored = [&] { return r.eq->profile("flat")->filters[0]; };

    const double w = 1000, h = 190;
    // x is worked backwards from the wanted frequency on the log axis that starts at 20 Hz. The
    // result is kept to three significant digits: 1234.5 becomes 1230 and 98.76 becomes 98.8. The
    // top edge means +18 dB, and a y of twice the height is held at the bottom's -18.
    m.drag(w * std::log(1234.5 / 20) / EqGeometry::kLn1000, 0, w, h);
    EXPECT_FLOAT_EQ(stored().freq, 1230.0f);
    EXPECT_FLOAT_EQ(stored().gain, 18.0f);
    m.drag(w * std::log(98.76 / 20) / EqGeometry::kLn1000, h * 2, w, h);
    EXPECT_FLOAT_EQ(stored().freq, 98.8f);
    EXPECT_FLOAT_EQ(stored().gain, -18.0f);
    EXPECT_EQ(m.freqText(), "98 Hz");

    // The fader reaches further than the graph: its range is ±24 dB, so 0.7 gives 9.6 as for the
    // preamp.
    m.setGainPosition(0.7);
    EXPECT_FLOAT_EQ(stored().gain, 9.6f);
    m.freqPrompt();
    EXPECT_EQ(r.overlays().prompt().title, "Frequency");
    // The prompt starts from the stored 98.8, although the label above drops the fraction and
    // reads 98 Hz. Starting from the label would lose it on an unchanged accept.
    EXPECT_EQ(r.overlays().prompt().initial, "98.8");
    r.overlays().acceptPrompt("50000");
    EXPECT_EQ(stored().freq, 22000.0f);
    m.freqPrompt();
    r.overlays().acceptPrompt("letters");
    EXPECT_EQ(stored().freq, 22000.0f);
    m.gainPrompt();
    r.overlays().acceptPrompt("1e60");
    EXPECT_EQ(stored().gain, 24.0f); // out of range reads as infinity, held by the controller

    m.setQPosition(1);
    EXPECT_FLOAT_EQ(stored().q, 20.0f);
    // Changing to Notch sets Q to 4 whatever it was before, here 20. Choosing Notch again while it
    // is Notch is no change, so the 0.1 from the slider's bottom end survives; leaving for Peak
    // keeps the current Q too.
    m.setType(int(FilterType::Notch));
    EXPECT_FLOAT_EQ(stored().q, 4.0f);
    m.setQPosition(0);
    m.setType(int(FilterType::Notch)); // re-choosing keeps the Q
    EXPECT_FLOAT_EQ(stored().q, 0.1f);
    m.setType(int(FilterType::Peak));
    EXPECT_FLOAT_EQ(stored().q, 0.1f);
    m.setType(int(FilterType::Notch));
    EXPECT_FLOAT_EQ(stored().q, 4.0f);
    m.setType(int(FilterType::Peak));
    EXPECT_FLOAT_EQ(stored().q, 4.0f); // back to Peak keeps it

    m.setType(int(FilterType::HighPass));
    // Index 2 is steeper than 12 dB/oct and so has no Q to show; index 1 isn't, and brings the Q
    // and the usual footer back.
    m.setSlopeIndex(2);
    EXPECT_FALSE(m.showQ());
    EXPECT_EQ(m.paramsFooter(), "Steeper than 12 dB/oct is a Butterworth response, so there's no Q.");
    m.setSlopeIndex(1);
    EXPECT_TRUE(m.showQ());
    EXPECT_EQ(m.paramsFooter(), "Tap a value to type it.");
    EXPECT_FALSE(m.hasGain());
    const float gain = stored().gain;
    // y = 0 would mean +18 dB for a Peak. A high pass has no gain, so the drag must not write one;
    // the value would reappear on changing the type back.
    m.drag(500, 0, w, h); // a low/high pass keeps its gain
    EXPECT_EQ(stored().gain, gain);
    m.setType(int(FilterType::AllPass));
    EXPECT_EQ(m.paramsFooter(), "An all-pass changes phase around its frequency, not level, so the curve stays flat.");
}

TEST(EqFilterPageModel, DuplicateAndDeleteClose) {
    EqRig r(kOneProfile);
    Ui &ui = r.rig.ui();
    EqFilter f = EqFormat::newFilter(FilterType::Peak);
    r.eq->putFilter("flat", f);
    ui.selectTab(Tab::Settings);
    ui.push(Route::eqFilterPage("flat", f.id));
    EqFilterPageModel m(EqualiserDeps{.equaliser = r.eq.get()}, &ui);
    m.setProfileId("flat");
    m.setFilterId(f.id);
    m.appeared();
    m.menu();
    EXPECT_EQ(r.overlays().actions().title, "Peak · 1 kHz");
    ASSERT_TRUE(r.choose("Duplicate"));
    // Duplicating opens the copy's page on top, so Settings now holds the original's page and the
    // copy's. The model `m` still belongs to the original.
    ASSERT_EQ(ui.depth(Tab::Settings), 2);
    // Deleting from another tab proves that the page takes its own route out of the Settings path,
    // even from beneath another page, and not whatever is in front.
    ui.selectTab(Tab::Songs);
    m.menu();
    ASSERT_TRUE(r.choose("Delete Filter"));
    // Its own route goes from its own tab; the copy's page stays on top of the Settings path.
    ASSERT_EQ(ui.path(Tab::Settings).size(), 1);
    EXPECT_NE(ui.path(Tab::Settings)[0], Route::eqFilterPage("flat", f.id));
    EXPECT_EQ(ui.depth(Tab::Songs), 0);
    // Unknown filter: closes at once.
    ui.selectTab(Tab::Settings);
    ui.push(Route::eqFilterPage("flat", "nope"));
    EqFilterPageModel gone(EqualiserDeps{.equaliser = r.eq.get()}, &ui);
    gone.setProfileId("flat");
    gone.setFilterId("nope");
    // The unknown page was pushed as the second entry, so a depth of 1 afterwards means it removed
    // itself and left the copy's page.
    gone.appeared();
    EXPECT_EQ(ui.depth(Tab::Settings), 1);
}

// Against the sound server of tests/support/with-pulse started with a second null sink: switching the
// default sink renames the Output row and brings in the profile linked to the new output.
TEST(EqSoundServer, DefaultSinkSwitchRenamesTheOutputAndChangesTheProfile) {
    if (qgetenv("QUAVORA_PULSE_SINKS") != "two")
        GTEST_SKIP() << "needs tests/support/with-pulse with QUAVORA_PULSE_SINKS=two";
    UiRig rig;
    QTemporaryDir dir;
    AudioSession session(std::make_unique<SoundServer>(QByteArray(), 10000));
    // The server answers asynchronously, so the test waits for both sinks before the controller is
    // built.
    ASSERT_TRUE(testutil::spinUntil([&] { return session.outputs().size() == 2; }));
    EqController eq(dir.path(), &session);
    EqScreenModel m(EqualiserDeps{.equaliser = &eq}, &rig.ui());
    m.refreshRoute();
    ASSERT_TRUE(testutil::spinUntil([&] { return m.outputLabel() == "Null Output"; })) << m.outputLabel().toStdString();
    EXPECT_EQ(m.outputValue(), "Default");
    EXPECT_EQ(m.activeName(), "Flat");
    AudioPort second;
    for (const AudioPort &p : session.outputs())
        if (p.id == "quavora_second")
            second = p;
    // Had the loop found nothing, `second` would still be a default port; this stops the test
    // before such a port is linked.
    ASSERT_EQ(second.id, QByteArray("quavora_second"));
    // Links the tune to the second sink while the first is still the default, so the profile must
    // not change until the output does.
    eq.link("speaker", OutputDevice::of(second), true);
    QSignalSpy changed(&m, &EqScreenModel::changed);
    ASSERT_TRUE(session.setDefaultOutput(second.id));
    ASSERT_TRUE(testutil::spinUntil([&] { return m.outputLabel() == "Second Output"; }));
    EXPECT_EQ(m.outputValue(), "Small Speaker Tune");
    EXPECT_EQ(m.activeName(), "Small Speaker Tune");
    EXPECT_EQ(m.index(0).data(EqScreenModel::GainRole).toFloat(), 5.5f);
    EXPECT_GT(changed.count(), 0);
    // Going back finds no link for the first sink, so the default profile returns. This shows the
    // switch follows the output and doesn't stick.
    ASSERT_TRUE(session.setDefaultOutput("quavora_null"));
    ASSERT_TRUE(testutil::spinUntil([&] { return m.outputLabel() == "Null Output"; }));
    EXPECT_EQ(m.activeName(), "Flat");
}
