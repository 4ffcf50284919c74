/*
 * Checks the model behind an editable list of stem presets, and the sheet it opens to create or
 * change one, against a settings store in a temporary directory. After an action on the editor,
 * the tests read the list's roles and the raw preset settings, which pins both the shown and the
 * stored result. Row ids tie the two together: a built-in preset's id starts with "b:", an own
 * one's with "c:", and the order, hidden and lock settings use the same ids. Sheet edits stay in
 * the sheet until the editor saves it, and deleting all own presets waits for the confirm overlay.
 */
#include "Core/Settings.h"
#include "Playback/CustomPreset.h"
#include "Playback/MixPresets.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/NowPlaying/PresetSheetModel.h"
#include "UI/NowPlaying/StemEditorModel.h"
#include "support/ManualDelays.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
StemSetting muted() { return StemSetting{StemSetting::defaultLevel, true, false}; }

// Members are built in the order declared and destroyed in reverse. The editor takes pointers to
// settings and overlays, and overlays takes delays, so each must stand above its user.
struct EditorRig {
    QTemporaryDir dir;
    Settings settings{dir.path()};
    ManualDelays delays;
    Overlays overlays{delays};
    StemEditorModel editor{NowPlayingDeps{.settings = &settings}, &overlays};
    // Aborts the run as soon as the editor's model signals and its rows disagree, so every test
    // that uses this rig also checks the insert, move and remove notifications.
    QAbstractItemModelTester tester{&editor, QAbstractItemModelTester::FailureReportingMode::Fatal};

    QStringList names() const {
        QStringList out;
        for (int i = 0; i < editor.rowCount(); ++i)
            out << editor.index(i).data(StemEditorModel::NameRole).toString();
        return out;
    }
    // Looks a preset up by id, because a built-in and an own preset can share a name. The result
    // goes stale after any edit, so the tests ask again before each call; -1 means the preset is
    // not in the list.
    int row(const QString &id) const {
        for (int i = 0; i < editor.rowCount(); ++i)
            if (editor.index(i).data(StemEditorModel::IdRole).toString() == id)
                return i;
        return -1;
    }
    // The four preset settings, as stored.
    QStringList four() const {
        return {settings.presets(), settings.presetOrder(), settings.hiddenPresets(), settings.lockedPreset()};
    }
};
} // namespace

TEST(StemEditor, DeletingHidesBuiltInsSortedAndUnlocks) {
    EditorRig r;
    EXPECT_EQ(r.names(),
              QStringList({"Full Mix", "Karaoke", "A Cappella", "No Drums", "Rhythm", "No Guitar", "No Bass"}));
    EXPECT_FALSE(r.editor.hasLocked());
    EXPECT_EQ(r.editor.restoreFooter(), "Every built-in preset is in the list.");

    r.settings.setLockedPreset("b:Karaoke");
    EXPECT_TRUE(r.editor.hasLocked());
    EXPECT_EQ(r.editor.lockedName(), "Karaoke");
    // Deleting a built-in adds its id to the hidden setting, and since this one is also locked,
    // the lock has to go with it.
    r.editor.remove(r.row("b:Karaoke"));
    EXPECT_EQ(r.settings.lockedPreset(), "");
    EXPECT_EQ(r.editor.hiddenCount(), 1);
    EXPECT_EQ(r.editor.restoreFooter(), "Brings back Karaoke.");

    r.editor.remove(r.row("b:No Drums"));
    r.editor.remove(r.row("b:No Bass"));
    // The setting holds the ids sorted, so No Bass comes before No Drums although it was deleted
    // later. The footer below does not follow that sorting: it reads Karaoke, No Drums, No Bass.
    EXPECT_EQ(r.settings.hiddenPresets(), "b:Karaoke\nb:No Bass\nb:No Drums");
    EXPECT_EQ(r.editor.restoreFooter(), "Brings back Karaoke, No Drums, No Bass.");
    EXPECT_EQ(r.settings.presetOrder(), ""); // deleting never reorders

    // The built-in Full Mix stays; an own one of that name goes.
    EXPECT_FALSE(r.editor.index(r.row("b:Full Mix")).data(StemEditorModel::DeletableRole).toBool());
    // Calling remove directly must be refused too; the role checked above only tells the view not
    // to offer it.
    r.editor.remove(r.row("b:Full Mix"));
    EXPECT_NE(r.row("b:Full Mix"), -1);
    // Shares its name with the built-in, but the "c:" prefix keeps the ids apart, so this one can
    // be deleted and locked independently.
    CustomPreset::add(r.settings, "Full Mix", {{"bass", muted()}});
    ASSERT_NE(r.row("c:Full Mix"), -1);
    EXPECT_TRUE(r.editor.index(r.row("c:Full Mix")).data(StemEditorModel::DeletableRole).toBool());
    r.settings.setLockedPreset("c:Full Mix");
    r.editor.remove(r.row("c:Full Mix"));
    EXPECT_EQ(r.row("c:Full Mix"), -1);
    EXPECT_EQ(r.settings.lockedPreset(), "");

    r.editor.restoreHidden();
    EXPECT_EQ(r.settings.hiddenPresets(), "");
    // Seven is the built-in set alone: the three hidden ones are back and the own Full Mix was
    // removed for good.
    EXPECT_EQ(r.editor.rowCount(), 7);
}

TEST(StemEditor, ReorderStoresTheBarThenTheHidden) {
    EditorRig r;
    // Rhythm stands before Karaoke here, while the order stored after the first move ends in
    // Karaoke, Rhythm. The hidden tail is therefore not a plain copy of this string.
    r.settings.setHiddenPresets("b:Rhythm\nb:Karaoke");
    ASSERT_EQ(r.names(), QStringList({"Full Mix", "A Cappella", "No Drums", "No Guitar", "No Bass"}));
    r.editor.move(4, 0);
    EXPECT_EQ(r.names(), QStringList({"No Bass", "Full Mix", "A Cappella", "No Drums", "No Guitar"}));
    EXPECT_EQ(r.settings.presetOrder(),
              "b:No Bass\nb:Full Mix\nb:A Cappella\nb:No Drums\nb:No Guitar\nb:Karaoke\nb:Rhythm");
    // The second argument of move is the final row, counted with the moved row taken out: No Bass
    // leaves row 0 and ends at row 2, behind Full Mix and A Cappella. The reorder method counts
    // differently, see the next test.
    r.editor.move(0, 2);
    EXPECT_EQ(r.names(), QStringList({"Full Mix", "A Cappella", "No Bass", "No Drums", "No Guitar"}));
    // Restored built-ins come back at their stored place.
    r.editor.restoreHidden();
    EXPECT_EQ(r.names(),
              QStringList({"Full Mix", "A Cappella", "No Bass", "No Drums", "No Guitar", "Karaoke", "Rhythm"}));
}

// A drag drops at an insertion point counted before the move: below itself is one place less.
TEST(StemEditor, DropsAtInsertionPoints) {
    struct Case {
        int source, destination;
        QStringList names;
    };
    const QStringList start{"Full Mix", "A Cappella", "No Drums", "No Guitar", "No Bass"};
    // With five rows the insertion points run from 0 to 5. Dropping row 0 at point 2 puts it
    // between A Cappella and No Drums, which is row 1 once its old place has closed up. Point 5 is
    // the end of the list, while 6 lies outside and changes nothing.
    const Case cases[] = {
        {0, 2, {"A Cappella", "Full Mix", "No Drums", "No Guitar", "No Bass"}},
        {0, 5, {"A Cappella", "No Drums", "No Guitar", "No Bass", "Full Mix"}},
        {4, 0, {"No Bass", "Full Mix", "A Cappella", "No Drums", "No Guitar"}},
        {2, 2, start}, // on itself
        {2, 3, start}, // just below itself
        {2, 6, start}, // past the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " to " << c.destination);
        // A rig for each case, since a drop stores an order that would otherwise shape the next
        // case's starting list.
        EditorRig r;
        r.settings.setHiddenPresets("b:Rhythm\nb:Karaoke");
        ASSERT_EQ(r.names(), start);
        r.editor.reorder(c.source, c.destination);
        EXPECT_EQ(r.names(), c.names);
    }
}

TEST(StemEditor, AcapellaNamesTheBuiltInOnly) {
    EditorRig r;
    CustomPreset::add(r.settings, "A Cappella", {});
    r.settings.setLockedPreset("b:A Cappella");
    // Hiding through the setting, unlike remove, leaves the lock in place, so the locked name and
    // the footer can both be read for the same preset.
    r.settings.setHiddenPresets("b:A Cappella");
    // Changes the spelling shown for the built-in; its id stays "b:A Cappella", so the stored lock
    // and hidden entries still match.
    r.settings.setAcapella(true);
    EXPECT_EQ(r.editor.lockedName(), "Acapella");
    EXPECT_EQ(r.editor.restoreFooter(), "Brings back Acapella.");
    EXPECT_EQ(r.editor.index(r.row("c:A Cappella")).data(StemEditorModel::NameRole).toString(), "A Cappella");
    r.settings.setHiddenPresets("");
    EXPECT_EQ(r.editor.index(r.row("b:A Cappella")).data(StemEditorModel::NameRole).toString(), "Acapella");
    // The own preset heads the list while no order is stored.
    EXPECT_EQ(r.row("c:A Cappella"), 0);
}

TEST(StemEditor, DeleteAllAsksAndClearsOnlyAnOwnLock) {
    struct Case {
        const char *name;
        QStringList own;
        QString locked;
        QString title;
        QString lockedAfter;
    };
    // The title depends on the count: three presets are named by number, a single one gets the
    // singular wording. The second case also shows that a lock on a built-in survives.
    const Case cases[] = {
        {"three, own lock", {"A", "B", "C"}, "c:B", "Delete all 3 of your presets?", ""},
        {"one, built-in lock", {"A"}, "b:Rhythm", "Delete your preset?", "b:Rhythm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorRig r;
        for (const QString &n : c.own)
            CustomPreset::add(r.settings, n, {});
        r.settings.setPresetOrder("c:C\nb:Full Mix");
        r.settings.setLockedPreset(c.locked);
        EXPECT_EQ(r.editor.ownCount(), c.own.size());
        // Only opens the question. The deletion happens in acceptConfirm, so the stored presets
        // must still be there in between.
        r.editor.deleteAllOwn();
        ASSERT_TRUE(r.overlays.confirm().active());
        EXPECT_EQ(r.overlays.confirm().title, c.title);
        EXPECT_EQ(r.overlays.confirm().messageText(),
                  QStringLiteral("This can\u2019t be undone. The built-in presets stay."));
        EXPECT_EQ(r.settings.presets().isEmpty(), false); // nothing before the answer
        r.overlays.acceptConfirm();
        // An emptied store is written as an empty JSON array, not as an empty string.
        EXPECT_EQ(r.settings.presets(), "[]");
        EXPECT_EQ(r.settings.lockedPreset(), c.lockedAfter);
        EXPECT_EQ(r.settings.presetOrder(), "c:C\nb:Full Mix");
        EXPECT_EQ(r.editor.ownCount(), 0);
        // An own preset made later under a name still in the order takes that place.
        CustomPreset::add(r.settings, "C", {});
        EXPECT_EQ(r.row("c:C"), 0);
    }
}

TEST(PresetSheet, EditsSaveAndCancel) {
    EditorRig r;
    // The sheet shows six stems and theremin is not among them, so its level of 0.3 can only
    // survive a save if the sheet carries along what it does not show.
    CustomPreset::add(r.settings, "Mine", {{"drums", muted()}, {"theremin", StemSetting{0.3f, false, false}}});
    CustomPreset::add(r.settings, "Other", {});
    r.settings.setPresetOrder("b:Full Mix\nc:Mine\nc:Other");
    r.settings.setLockedPreset("c:Mine");
    const QStringList before = r.four();

    // Built-in rows open nothing; an own row opens its stored preset.
    EXPECT_FALSE(r.editor.open(r.row("b:Full Mix")));
    EXPECT_EQ(r.editor.sheet(), nullptr);
    ASSERT_TRUE(r.editor.open(r.row("c:Mine")));
    // The editor hands out a pointer that turns null when the sheet closes, so it has to be
    // fetched again after each open.
    PresetSheetModel *sheet = r.editor.sheet();
    ASSERT_NE(sheet, nullptr);
    QAbstractItemModelTester tester(sheet, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(sheet->title(), "Edit Preset");
    EXPECT_EQ(sheet->name(), "Mine");
    EXPECT_TRUE(sheet->index(1).data(PresetSheetModel::DimRole).toBool()); // drums muted
    // Solo on one row dims the other five, whether muted or not. It leaves the levels alone:
    // vocals in row 0 is dimmed and still reads 100 percent.
    sheet->toggleSolo(2);                                                  // bass
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sheet->index(i).data(PresetSheetModel::DimRole).toBool(), i != 2) << i;
    EXPECT_EQ(sheet->index(0).data(PresetSheetModel::PercentRole).toInt(), 100);
    sheet->setLevel(0, 0.4);
    // A name of nothing but spaces counts as no name and blocks saving.
    sheet->setName("  ");
    EXPECT_FALSE(sheet->canSave());
    // Cancel writes nothing, byte for byte.
    r.editor.closeSheet();
    EXPECT_EQ(r.editor.sheet(), nullptr);
    EXPECT_EQ(r.four(), before);

    // Rename: the lock and the order line follow; the unshown stem is kept.
    ASSERT_TRUE(r.editor.open(r.row("c:Mine")));
    sheet = r.editor.sheet();
    // Outer spaces are dropped and the line break becomes a space, giving "Late Night". The order
    // setting separates ids by line breaks, so one inside a name would split its entry.
    sheet->setName("  Late\nNight ");
    // Row 0 is vocals. The sheet was opened afresh from the store, so the mute on drums is still
    // there beside this one, and the solo from the cancelled sheet is not.
    sheet->toggleMute(0);
    r.editor.saveSheet();
    EXPECT_EQ(r.editor.sheet(), nullptr);
    EXPECT_EQ(r.settings.lockedPreset(), "c:Late Night");
    EXPECT_EQ(r.settings.presetOrder(), "b:Full Mix\nc:Late Night\nc:Other");
    QList<CustomPreset> stored = CustomPreset::load(r.settings);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].name, "Late Night");
    EXPECT_TRUE(stored[1].mix.value("vocals").muted);
    EXPECT_TRUE(stored[1].mix.value("drums").muted);
    EXPECT_FLOAT_EQ(stored[1].mix.value("theremin").level, 0.3f);

    // A new preset: empty, all at 100, Save off until a name; Reset keeps the name; defaults store empty.
    r.editor.openNew();
    sheet = r.editor.sheet();
    EXPECT_EQ(sheet->title(), "New Preset");
    EXPECT_FALSE(sheet->canSave());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(sheet->index(i).data(PresetSheetModel::PercentRole).toInt(), 100);
        EXPECT_FALSE(sheet->index(i).data(PresetSheetModel::DimRole).toBool());
    }
    sheet->setName("Other");
    sheet->setLevel(3, 1.0);
    sheet->reset();
    EXPECT_EQ(sheet->name(), "Other");
    EXPECT_EQ(sheet->index(3).data(PresetSheetModel::PercentRole).toInt(), 100);
    r.editor.saveSheet();
    stored = CustomPreset::load(r.settings);
    ASSERT_EQ(stored.size(), 2);
    // Saving a new preset under a taken name replaces the old one: there are still two, and Other
    // now stands at index 1, where Late Night was before.
    EXPECT_EQ(stored[1].name, "Other");
    // Stems at their default are not stored, so a mix with nothing changed is empty.
    EXPECT_TRUE(stored[1].mix.isEmpty());
    EXPECT_EQ(r.settings.lockedPreset(), "c:Late Night"); // an unlocked save leaves the lock alone
}

TEST(StemEditor, TheMinusRevealsDeleteAndOnlyDeleteRemoves) {
    EditorRig r;
    CustomPreset::add(r.settings, "Mine", {{"bass", muted()}});
    const auto armed = [&](const QString &id) {
        return r.editor.index(r.row(id)).data(StemEditorModel::ArmedRole).toBool();
    };
    ASSERT_NE(r.row("c:Mine"), -1);
    const QStringList stored = r.four();

    r.editor.arm(r.row("c:Mine")); // the red minus
    EXPECT_TRUE(armed("c:Mine"));
    EXPECT_EQ(r.four(), stored); // nothing is deleted yet
    EXPECT_NE(r.row("c:Mine"), -1);

    // Arming a row disarms the one before, so at most one row shows its Delete.
    r.editor.arm(r.row("b:Rhythm")); // another row's minus: one Delete at a time
    EXPECT_FALSE(armed("c:Mine"));
    EXPECT_TRUE(armed("b:Rhythm"));
    r.editor.arm(r.row("b:Rhythm")); // its minus again hides it
    EXPECT_FALSE(armed("b:Rhythm"));
    r.editor.arm(r.row("b:Full Mix")); // the built-in Full Mix has no Delete
    EXPECT_FALSE(armed("b:Full Mix"));

    r.editor.arm(r.row("c:Mine"));
    r.editor.disarm(); // a tap elsewhere
    EXPECT_FALSE(armed("c:Mine"));
    EXPECT_EQ(r.four(), stored);

    r.editor.arm(r.row("c:Mine"));
    r.editor.remove(r.row("c:Mine")); // Delete
    EXPECT_EQ(r.row("c:Mine"), -1);
    // The armed id goes with its row; left behind, it would arm a later preset saved under the
    // same name.
    EXPECT_EQ(r.editor.armedId(), QString());
}
