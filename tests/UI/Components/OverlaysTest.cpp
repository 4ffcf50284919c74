/*
 * Drives one overlay controller directly and reads back what it would show: toasts, sheets,
 * alerts, prompts and the photo-to-cropper flow. Holds and waits run on manual time that a test
 * moves with advance, while picture loading is real and is awaited by spinning the event loop. A
 * typical test opens an overlay with a callback, then accepts, chooses or dismisses it, and checks
 * both that the state went away and how often the callback ran. Table-driven tests build a new Rig
 * per row, so no toast, timer or pending alert leaks from one case into the next.
 */
#include "UI/Components/overlays/Overlays.h"
#include "support/ManualDelays.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Declaration order matters: members are built top to bottom and destroyed in reverse, so the
// delays exist before the overlays are built from them and go away after them.
struct Rig {
    ManualDelays delays;
    Overlays o{delays};
};
// Sets title and callback only; a test that needs an icon or the destructive flag sets it on the
// result. Without a second argument run is an empty std::function, which is enough for sheets that
// are opened but never chosen from.
SheetAction action(const QString &title, std::function<void()> run = {}) {
    SheetAction a;
    a.title = title;
    a.run = std::move(run);
    return a;
}
} // namespace

// Up to 40 graphemes hold for 1400 ms, from 41 on for 2800 ms. Counting UTF-16 units would get the
// emoji rows wrong: 39 letters and the toned thumb are 39 + 4 = 43 units but 40 graphemes, so the
// short hold applies.
TEST(OverlaysToast, HoldDependsOnUserPerceivedLength) {
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");                       // thumbs up, skin tone: one
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // ZWJ family: one
    struct Case {
        const char *name;
        QString text;
        int graphemes;
        int holdMs;
    };
    const Case cases[] = {
        {"40 letters", QString(40, QLatin1Char('a')), 40, 1400},
        {"41 letters", QString(41, QLatin1Char('a')), 41, 2800},
        {"39 letters and a toned emoji", QString(39, QLatin1Char('a')) + thumbs, 40, 1400},
        {"39 letters and a ZWJ family", QString(39, QLatin1Char('a')) + family, 40, 1400},
        {"40 letters and a toned emoji", QString(40, QLatin1Char('a')) + thumbs, 41, 2800},
        {"e and a combining accent", QString(39, QLatin1Char('a')) + QStringLiteral("e\u0301"), 40, 1400},
        {"empty", QString(), 0, 1400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Overlays::graphemes(c.text), c.graphemes);
        Rig r;
        // With arguments hud shows a toast, without arguments it reads the current one. The sheet,
        // confirmation and prompt calls are overloaded in the same way.
        r.o.hud(c.text, QStringLiteral("checkmark"));
        // Holds for the empty text too, so a toast being active must not be derived from its text
        // being non-empty.
        ASSERT_TRUE(r.o.hud().active());
        EXPECT_EQ(r.o.hud().text, c.text);
        // Stopping one millisecond short and then adding the last one pins the hold exactly; a
        // single long advance would also accept a shorter hold.
        r.delays.advance(c.holdMs - 1);
        EXPECT_TRUE(r.o.hud().active());
        r.delays.advance(1);
        EXPECT_FALSE(r.o.hud().active());
    }
}

// On one time line: the first toast is due to end at 1400, the second appears at 1000 and must
// last until 2400. The steps land on 1400, 2399 and 2400.
TEST(OverlaysToast, ANewerToastReplacesWithItsFullHold) {
    Rig r;
    r.o.hud(QStringLiteral("first"), QStringLiteral("checkmark"));
    r.delays.advance(1000);
    r.o.hud(QStringLiteral("second"), QStringLiteral("info.circle"));
    EXPECT_EQ(r.o.hud().text, "second");
    r.delays.advance(400); // the first's timer fires here and clears nothing
    ASSERT_TRUE(r.o.hud().active());
    EXPECT_EQ(r.o.hud().text, "second");
    r.delays.advance(999);
    EXPECT_TRUE(r.o.hud().active());
    r.delays.advance(1);
    EXPECT_FALSE(r.o.hud().active());
}

TEST(OverlaysToast, EqualTextsAreTwoChanges) {
    Rig r;
    QSignalSpy changed(&r.o, &Overlays::hudChanged);
    r.o.hud(QStringLiteral("Saved"), QStringLiteral("checkmark"));
    // A copy, kept because the next call replaces the current toast. Text and icon are the same in
    // both, so the inequality below needs something else in the value to differ; otherwise a
    // repeated message would look like no change.
    const OverlayHud first = r.o.hud();
    r.delays.advance(1000);
    r.o.hud(QStringLiteral("Saved"), QStringLiteral("checkmark"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_NE(first, r.o.hud());
    r.delays.advance(1399); // the second restarted the hold
    EXPECT_TRUE(r.o.hud().active());
}

TEST(OverlaysPresent, OneSheetOrAlertAtATime) {
    struct Case {
        const char *name;
        // Puts the first overlay up. The delayed flag then says whether a confirmation asked for
        // on top of it has to wait for that overlay to leave.
        std::function<void(Rig &)> up;
        bool delayed;
    };
    const Case cases[] = {
        {"action sheet up", [](Rig &r) { r.o.actions(QStringLiteral("Album"), {action("Play")}); }, true},
        {"confirmation up", [](Rig &r) { r.o.confirm("Delete?", std::nullopt, "Delete", true, [] {}); }, true},
        {"prompt up", [](Rig &r) { r.o.prompt("Name", std::nullopt, "", "Save", "Name", [](const QString &) {}); },
         true},
        {"only a toast", [](Rig &r) { r.o.hud("Hi", "info.circle"); }, false},
        {"add-to-playlist sheet", [](Rig &r) { r.o.addToPlaylist({Track{}}, "Album", std::nullopt); }, false},
        {"photo picker", [](Rig &r) { r.o.pickPhoto([](const QByteArray &) {}); }, false},
        {"cropper",
         [](Rig &r) {
             // The callback stays empty because this case never finishes the crop.
             r.o.setCrop(OverlayCrop{QUuid::createUuid(), QImage(4, 4, QImage::Format_RGB32), {}});
         },
         false},
        {"nothing", [](Rig &) {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        c.up(r);
        // Recorded before the alert is requested, as each row leaves a different overlay up. The
        // branch without delay compares against these values instead of naming an expected state
        // per row.
        const bool pickerWas = r.o.photoShown(), sheetWas = r.o.addToPlaylist().active(), cropWas = r.o.crop().active();
        r.o.confirm(QStringLiteral("Sure?"), QStringLiteral("Really"), QStringLiteral("Yes"), false, [] {});
        // A sheet, confirmation or prompt comes down in the same call, and the new alert follows
        // 450 ms later: still absent at 449, present at 450. In between none of the three is
        // active.
        if (c.delayed) {
            EXPECT_FALSE(r.o.actions().active());
            EXPECT_FALSE(r.o.confirm().active());
            EXPECT_FALSE(r.o.prompt().active());
            r.delays.advance(449);
            EXPECT_FALSE(r.o.confirm().active());
            r.delays.advance(1);
        } else {
            // Nothing else was cleared.
            EXPECT_EQ(r.o.photoShown(), pickerWas);
            EXPECT_EQ(r.o.addToPlaylist().active(), sheetWas);
            EXPECT_EQ(r.o.crop().active(), cropWas);
        }
        // Rows without delay get here with no time advanced, so their alert has to be up
        // immediately. The title also tells the new confirmation from the "Delete?" one that the
        // second row opened.
        ASSERT_TRUE(r.o.confirm().active());
        EXPECT_EQ(r.o.confirm().title, "Sure?");
        EXPECT_EQ(r.o.confirm().messageText(), "Really");
    }
}

TEST(OverlaysPresent, AnEntryAskingForAnAlertGetsItAfterTheSheetGoes) {
    Rig r;
    int confirmed = 0;
    // The entry's callback itself asks for an alert, which is the usual way a destructive menu
    // entry works. Both lambdas capture by reference, so the rig and the counter have to outlive
    // the stored callbacks.
    r.o.actions(QStringLiteral("Playlist"), {action("Delete", [&] {
                    r.o.confirm("Delete playlist?", std::nullopt, "Delete", true, [&] { ++confirmed; });
                })});
    ASSERT_EQ(r.o.actionItems()->count(), 1);
    // Choosing takes the sheet down and empties its item model at once. The alert the entry asked
    // for still gets the 450 ms wait, although its sheet is already closed.
    r.o.chooseAction(0);
    EXPECT_FALSE(r.o.actions().active());
    EXPECT_EQ(r.o.actionItems()->count(), 0);
    EXPECT_FALSE(r.o.confirm().active());
    r.delays.advance(450);
    ASSERT_TRUE(r.o.confirm().active());
    EXPECT_TRUE(r.o.confirm().destructive);
    // Accepting runs the stored callback once and clears the confirmation.
    r.o.acceptConfirm();
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(r.o.confirm().active());
}

TEST(OverlaysPresent, DismissingRunsNothing) {
    Rig r;
    // One counter for all three callbacks, so a single zero at the end covers both entries and the
    // confirmation.
    int ran = 0;
    r.o.actions(QStringLiteral("Song"), {action("Play", [&] { ++ran; }), action("Queue", [&] { ++ran; })});
    r.o.dismissActions();
    EXPECT_FALSE(r.o.actions().active());
    r.o.confirm("Sure?", std::nullopt, "Yes", false, [&] { ++ran; });
    r.o.dismissConfirm();
    r.o.chooseAction(0); // no sheet any more
    // Accepting after a dismissal must find no callback left to run.
    r.o.acceptConfirm();
    EXPECT_EQ(ran, 0);
}

// What counts as acceptable and what is handed on are two separate rules. A lone line break passes
// promptAcceptable, yet acceptPrompt passes nothing on for it; spaces and tabs fail both. Only
// outer blanks are removed: "  Road Trip  " arrives as "Road Trip" with its inner space kept.
TEST(OverlaysPrompt, TrimRules) {
    struct Case {
        const char *name;
        QString typed;
        bool acceptable;
        std::optional<QString> passed;
    };
    const Case cases[] = {
        {"spaces only", QStringLiteral("   "), false, std::nullopt},
        {"tabs and spaces", QStringLiteral(" \t "), false, std::nullopt},
        {"name with spaces around", QStringLiteral("  Road Trip  "), true, QStringLiteral("Road Trip")},
        {"a line break only", QStringLiteral("\n"), true, std::nullopt},
        {"empty", QString(), false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        // Stays empty unless the callback runs, so comparing it with nullopt proves the callback
        // was not called, which an empty string could not.
        std::optional<QString> got;
        r.o.prompt("Rename", std::nullopt, "Old", "Save", "Name", [&](const QString &t) { got = t; });
        EXPECT_EQ(r.o.prompt().initial, "Old");
        EXPECT_EQ(Overlays::promptAcceptable(c.typed), c.acceptable);
        r.o.acceptPrompt(c.typed);
        EXPECT_EQ(got, c.passed);
        // The prompt closes for every row, including those whose text was not passed on.
        EXPECT_FALSE(r.o.prompt().active());
    }
}

TEST(OverlaysPhoto, APictureOpensTheCropperAndTextToasts) {
    QTemporaryDir dir;
    QImage png(64, 32, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(dir.filePath("cover.png")));
    // A readable file that is no image, so decoding fails here, while the "missing" row fails
    // because there is nothing to open. Both have to end in the same toast.
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    text.close();

    struct Case {
        const char *name;
        QString file;
        bool crop;
    };
    const Case cases[] = {
        {"png", "cover.png", true}, {"text file", "notes.txt", false}, {"missing", "gone.png", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        int delivered = 0;
        // Adds one only for non-empty data.
        r.o.pickPhoto([&](const QByteArray &jpeg) { delivered += jpeg.size() > 0; });
        ASSERT_TRUE(r.o.photoShown());
        r.o.photoChosen(QUrl::fromLocalFile(dir.filePath(c.file)));
        // The pick is used up as soon as a file is chosen, before the loading result is known.
        EXPECT_FALSE(r.o.hasPhotoPick());
        // Waits for either outcome, so a wrong one fails in the comparison that follows instead of
        // running into the timeout.
        ASSERT_TRUE(testutil::spinUntil([&] { return r.o.crop().active() || r.o.hud().active(); }));
        EXPECT_EQ(r.o.crop().active(), c.crop);
        if (c.crop) {
            // The cropper gets the picture in its full size, not a scaled or squared one.
            EXPECT_EQ(r.o.crop().image.size(), QSize(64, 32));
            EXPECT_FALSE(r.o.hud().active());
            // Cancelling calls nothing; finishing calls once, after the request went.
            r.o.cropCancelled();
            EXPECT_FALSE(r.o.crop().active());
            EXPECT_EQ(delivered, 0);
        } else {
            EXPECT_EQ(r.o.hud().text, "Couldn't load that photo");
            EXPECT_EQ(r.o.hud().icon, "exclamationmark.triangle");
        }
        // A second choice without a new pick does nothing.
        r.o.photoChosen(QUrl::fromLocalFile(dir.filePath("cover.png")));
        // That nothing happens can only be seen by waiting: a load started by mistake gets 50 ms
        // to open the cropper.
        testutil::spinFor(50);
        EXPECT_FALSE(r.o.crop().active());
    }
}

TEST(OverlaysPhoto, ThePickerOpensInThePicturesElseTheHome) {
    QTemporaryDir home;
    // Read before anything is overwritten. The config folder is redirected as well because on
    // Linux the user's own directory settings there can move the pictures folder away from HOME.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    EXPECT_EQ(Overlays::photoFolder(), QUrl::fromLocalFile(home.path())); // no pictures folder yet
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
    // The same call gives a new answer once the folder exists, so the result must not be cached.
    EXPECT_EQ(Overlays::photoFolder(), QUrl::fromLocalFile(home.path() + QStringLiteral("/Pictures")));
    qputenv("HOME", oldHome);
    // A null value means the variable was not set at all, which differs from set but empty; it is
    // then removed again.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

// The callback looks at the crop state from inside its own call. It must already find the request
// gone, so that a callback which opens another overlay does not have it cleared afterwards.
TEST(OverlaysPhoto, FinishingTheCropperDeliversOnceAfterTheRequestGoes) {
    Rig r;
    int calls = 0;
    bool clearedFirst = false;
    r.o.setCrop(OverlayCrop{QUuid::createUuid(), QImage(8, 8, QImage::Format_RGB32), [&](const QByteArray &jpeg) {
                                ++calls;
                                clearedFirst = !r.o.crop().active() && jpeg == "JPEG";
                            }});
    r.o.cropDone(QByteArrayLiteral("JPEG"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(clearedFirst);
}

TEST(SheetActionModel, RolesAndTrigger) {
    // Starts at a value neither entry sets, so the result shows which entry ran, not just that one
    // did.
    int ran = -1;
    SheetAction a = action("Play", [&] { ran = 0; });
    a.icon = QStringLiteral("play.fill");
    SheetAction b = action("Delete", [&] { ran = 1; });
    b.destructive = true;
    SheetActionModel m({a, b});
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.index(0).data(SheetActionModel::TitleRole).toString(), "Play");
    EXPECT_EQ(m.index(0).data(SheetActionModel::IconRole).toString(), "play.fill");
    // The second entry was given no icon.
    EXPECT_FALSE(m.index(1).data(SheetActionModel::HasIconRole).toBool());
    EXPECT_TRUE(m.index(1).data(SheetActionModel::DestructiveRole).toBool());
    m.trigger(1);
    EXPECT_EQ(ran, 1);
    // An index past the end is ignored, so ran keeps the 1 from the call before.
    m.trigger(5);
    EXPECT_EQ(ran, 1);
}

// The limit counts UTF-16 units and includes the ellipsis: an overlong text keeps toastTextMax - 1
// units plus the ellipsis. In the last row that cut would fall inside the first emoji's surrogate
// pair, so the whole emoji goes and the result is one unit shorter than the limit. A text of
// exactly the limit is left alone.
TEST(OverlaysToast, OutsideTextIsCutBeforeItReachesTheToast) {
    const QString emoji = QStringLiteral("\U0001F3B5");
    struct Case {
        const char *name;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"a megabyte name", QString(1 << 20, QLatin1Char('a')),
         QString(Overlays::toastTextMax - 1, QLatin1Char('a')) + QChar(0x2026)},
        {"exactly the most", QString(Overlays::toastTextMax, QLatin1Char('b')),
         QString(Overlays::toastTextMax, QLatin1Char('b'))},
        {"a pair across the cut stays whole", QString(Overlays::toastTextMax - 2, QLatin1Char('c')) + emoji + emoji,
         QString(Overlays::toastTextMax - 2, QLatin1Char('c')) + QChar(0x2026)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.o.hud(c.text, QStringLiteral("exclamationmark.triangle"));
        EXPECT_EQ(r.o.hud().text, c.shown);
    }
}
