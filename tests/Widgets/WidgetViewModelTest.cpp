/*
 * Checks the view model behind the desktop widgets and the feed that reads the app's published
 * snapshot from disk. The view model tests build snapshots with stem() and entry(), hand them over
 * with setEntry(), and read back the texts, colours and stem rows QML would draw. Button calls go
 * the other way, into a client that stores them in order. Only the last test touches the disk and
 * waits: publish() replaces the defaults file and the feed has to pick up the change by itself.
 */
#include "Widgets/WidgetViewModel.h"
#include "Shared/IntentClient.h"
#include "Shared/WidgetStore.h"
#include "Widgets/GroupFeed.h"
#include "support/FileText.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Kind = WidgetViewModel::Kind;
using Family = WidgetViewModel::Family;

namespace {

WidgetStem stem(const QString &name, double level = 0.8, int percent = 100, bool muted = false, bool solo = false) {
    // The label is the name with its first letter raised, so "vocals" becomes "Vocals".
    return {name, name.left(1).toUpper() + name.mid(1), 0x7C8CFF, level, percent, muted, solo};
}

// With no stems the mix names stay empty too, which is how a song that is playing but not split
// into stems looks. The title, artist and playing flag are set either way.
MixerEntry entry(QList<WidgetStem> stems, QString title = QStringLiteral("Harbour Lights")) {
    MixerEntry e;
    e.snap.title = title;
    e.snap.artist = QStringLiteral("The Tidewater");
    e.snap.mix = stems.isEmpty() ? QString() : QStringLiteral("Karaoke");
    e.snap.next = stems.isEmpty() ? QString() : QStringLiteral("A Cappella");
    e.snap.playing = true;
    // Has to come after the isEmpty() checks above: once moved from, the list can no longer tell
    // whether there were stems.
    e.snap.stems = std::move(stems);
    return e;
}

// Goes through index() and data(), the same way a QML delegate gets its values, so the tests see
// what is drawn rather than the snapshot.
QVariant role(WidgetViewModel &vm, int row, int r) { return vm.stems()->data(vm.stems()->index(row), r); }

class RecordingClient : public IntentClient {
public:
    // No bus connection goes by this name, so the base class gets a disconnected one and the tests
    // need no session bus.
    RecordingClient() : IntentClient(QDBusConnection(QStringLiteral("none"))) {}
    bool send(const MixAction &action) override {
        sent << action;
        return false; // nobody answers: the widget does nothing more
    }
    QList<MixAction> sent;
};

// The group's defaults file holding `snap`, written the way the app does (replaced by renaming).
void publish(const QString &dir, const WidgetSnapshot &snap) {
    // The folder may not exist before the first publish.
    QDir().mkpath(dir);
    const QByteArray bytes = QJsonDocument(QJsonObject{{"widgetSnapshot", QString::fromUtf8(snap.toJson())}}).toJson();
    // The temporary file sits in the same folder, so the rename stays on one file system and a
    // reader never meets a half-written file. The old file is removed first because
    // QFile::rename() does not overwrite.
    const QString tmp = dir + "/.defaults.tmp";
    testutil::writeFile(tmp, bytes);
    QFile::remove(WidgetStore::defaultsPath(dir));
    // A failure here leaves only this function; the calling test carries on and then fails at its
    // own wait.
    ASSERT_TRUE(QFile::rename(tmp, WidgetStore::defaultsPath(dir)));
}

} // namespace

TEST(WidgetViewModel, FamiliesAndSizes) {
    struct Case {
        const char *name;
        QSize size;
        Kind kind;
    };
    const QList<Case> cases{{"small", {170, 170}, Kind::mix},
                            {"medium", {364, 170}, Kind::mixer},
                            {"large", {364, 382}, Kind::mixer},
                            {"rect", {172, 76}, Kind::mix},
                            {"circular", {76, 76}, Kind::mix}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Family> f = WidgetViewModel::family(c.name);
        ASSERT_TRUE(f);
        EXPECT_EQ(WidgetViewModel::size(*f), c.size);
        EXPECT_EQ(WidgetViewModel::name(*f), c.name);
        EXPECT_TRUE(WidgetViewModel::offers(c.kind, *f));
        // Each of these families belongs to one of the two kinds, so the opposite kind must refuse
        // it.
        EXPECT_FALSE(WidgetViewModel::offers(c.kind == Kind::mix ? Kind::mixer : Kind::mix, *f));
    }
    EXPECT_FALSE(WidgetViewModel::family("huge"));
}

TEST(WidgetViewModel, KnobAnglesAndNudges) {
    WidgetViewModel vm(Kind::mixer, Family::medium, false, nullptr);
    // The four stems cover both ends of the range and a level beyond each end.
    vm.setEntry(entry({stem("vocals", 0, 0), stem("drums", 1, 156), stem("bass", 1.4, 180), stem("other", -0.2, 0)}));
    using R = WidgetStemModel;
    // The pointer turns 270 degrees in all, from -135 at level 0 to 135 at level 1, and the sweep
    // is the part already covered. At either end the button that would go further is off.
    EXPECT_DOUBLE_EQ(role(vm, 0, R::PointerRole).toDouble(), -135);
    EXPECT_DOUBLE_EQ(role(vm, 0, R::SweepRole).toDouble(), 0);
    EXPECT_FALSE(role(vm, 0, R::MinusEnabledRole).toBool());
    EXPECT_TRUE(role(vm, 0, R::PlusEnabledRole).toBool());
    EXPECT_DOUBLE_EQ(role(vm, 1, R::PointerRole).toDouble(), 135);
    EXPECT_DOUBLE_EQ(role(vm, 1, R::SweepRole).toDouble(), 270);
    EXPECT_FALSE(role(vm, 1, R::PlusEnabledRole).toBool());
    EXPECT_TRUE(role(vm, 1, R::MinusEnabledRole).toBool());
    EXPECT_EQ(role(vm, 1, R::PercentRole).toInt(), 156);
    // Out of range: the drawing clamps, the label keeps the published percent.
    EXPECT_DOUBLE_EQ(role(vm, 2, R::PointerRole).toDouble(), 135);
    EXPECT_EQ(role(vm, 2, R::PercentRole).toInt(), 180);
    EXPECT_DOUBLE_EQ(role(vm, 3, R::PointerRole).toDouble(), -135);
    // The tick marks level 0.8, the level of an unchanged stem: -135 + 0.8 * 270 = 81.
    EXPECT_DOUBLE_EQ(WidgetViewModel::tickAngle(), 81);
    EXPECT_EQ(role(vm, 0, R::ColorRole).value<QColor>(), QColor(0x7C, 0x8C, 0xFF));
}

TEST(WidgetViewModel, KnobSizesAndColumns) {
    struct Case {
        const char *name;
        Family family;
        int stems;
        int knob;
        int columns;
    };
    // Medium keeps one row and shrinks the knobs from the fifth stem on. Large keeps its knob size
    // and wraps instead: up to four in a row, then three columns. Without stems there is still one
    // column, never zero.
    const QList<Case> cases{
        {"medium, 4", Family::medium, 4, 42, 4}, {"medium, 5", Family::medium, 5, 34, 5},
        {"medium, 6", Family::medium, 6, 34, 6}, {"large, 2", Family::large, 2, 50, 2},
        {"large, 4", Family::large, 4, 50, 4},   {"large, 5", Family::large, 5, 50, 3},
        {"large, 6", Family::large, 6, 50, 3},   {"large, none", Family::large, 0, 50, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<WidgetStem> stems;
        for (int i = 0; i < c.stems; ++i)
            stems << stem(QStringLiteral("s%1").arg(i));
        WidgetViewModel vm(Kind::mixer, c.family, false, nullptr);
        vm.setEntry(entry(stems));
        EXPECT_EQ(vm.knobSize(), c.knob);
        EXPECT_EQ(vm.columns(), c.columns);
        // The stroke grows with the knob but not below 3: a 50 knob gets 4.25, a 42 knob 3.57, and
        // a 34 knob would get 2.89, so it gets 3.
        EXPECT_DOUBLE_EQ(vm.knobStroke(), std::max(0.085 * c.knob, 3.0));
    }
}

TEST(WidgetViewModel, StatesAndTexts) {
    // Three stages: no song at all, a song without stems, and a song with stems whose first one is
    // muted.
    const MixerEntry nothing, noStems = entry({}), stems = entry({stem("vocals", 0.8, 100, true), stem("drums")});
    struct Case {
        const char *name;
        Kind kind;
        Family family;
        MixerEntry entry;
        bool showEmpty;
        QString emptyTitle;
        QString rect1;
        QString rect2;
        QString pill;
    };
    // A song without stems counts as empty for small but not for medium, and rect and circular
    // never show the empty view here, since their two lines already say it. The pill names the
    // current mix on medium but the next one on large and small.
    const QList<Case> cases{
        {"medium, nothing", Kind::mixer, Family::medium, nothing, true, "Nothing playing", "Quavora", "Nothing playing",
         ""},
        {"medium, no stems", Kind::mixer, Family::medium, noStems, false, "No stems", "Quavora", "No stems", ""},
        {"medium, stems", Kind::mixer, Family::medium, stems, false, "No stems", "Karaoke", "Tap for A Cappella",
         "Karaoke"},
        {"large, stems", Kind::mixer, Family::large, stems, false, "No stems", "Karaoke", "Tap for A Cappella",
         "A Cappella"},
        {"small, nothing", Kind::mix, Family::small, nothing, true, "Nothing playing", "Quavora", "Nothing playing",
         ""},
        {"small, no stems", Kind::mix, Family::small, noStems, true, "No stems", "Quavora", "No stems", ""},
        {"small, stems", Kind::mix, Family::small, stems, false, "No stems", "Karaoke", "Tap for A Cappella",
         "A Cappella"},
        {"rect, nothing", Kind::mix, Family::rect, nothing, false, "Nothing playing", "Quavora", "Nothing playing", ""},
        {"circular, no stems", Kind::mix, Family::circular, noStems, false, "No stems", "Quavora", "No stems", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WidgetViewModel vm(c.kind, c.family, false, nullptr);
        vm.setEntry(c.entry);
        EXPECT_EQ(vm.showEmpty(), c.showEmpty);
        EXPECT_EQ(vm.emptyTitle(), c.emptyTitle);
        EXPECT_EQ(vm.rectLine1(), c.rect1);
        EXPECT_EQ(vm.rectLine2(), c.rect2);
        // An empty pill in the table means the text is not checked for that case.
        if (!c.pill.isEmpty()) {
            EXPECT_EQ(vm.pillText(), c.pill);
        }
    }
    WidgetViewModel vm(Kind::mixer, Family::large, false, nullptr);
    vm.setEntry(stems);
    EXPECT_EQ(vm.playIcon(), "pause.fill");
    // A muted stem reads as silent even though its level is still 0.8.
    EXPECT_TRUE(vm.stems()->data(vm.stems()->index(0), WidgetStemModel::SilentRole).toBool());
    EXPECT_EQ(vm.emptyMessage(), "Switch this song to Stems to mix it.");
    vm.setEntry(nothing);
    EXPECT_EQ(vm.playIcon(), "play.fill");
    EXPECT_EQ(vm.emptyMessage(), "Play a song in Quavora.");
}

TEST(WidgetViewModel, PaletteFollowsTheTheme) {
    WidgetViewModel light(Kind::mix, Family::small, false, nullptr), dark(Kind::mix, Family::small, true, nullptr);
    EXPECT_EQ(light.bg(), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(dark.bg(), QColor(0x15, 0x15, 0x18));
    EXPECT_EQ(light.panel(), QColor(0xEF, 0xEF, 0xF3));
    EXPECT_EQ(dark.panel(), QColor(0x26, 0x26, 0x2B));
    EXPECT_EQ(light.well(), QColor(0xE2, 0xE2, 0xE8));
    EXPECT_EQ(dark.well(), QColor(0x34, 0x34, 0x3A));
}

TEST(WidgetViewModel, ControlValueAndGallery) {
    EXPECT_EQ(MixerEntry::controlValue(WidgetSnapshot{}), "Mix");
    // A song without stems has no mix name, so the control falls back to the same word as with no
    // song.
    EXPECT_EQ(MixerEntry::controlValue(entry({}).snap), "Mix");
    EXPECT_EQ(MixerEntry::controlValue(entry({stem("vocals")}).snap), "Karaoke");
    // The gallery shows the real entry only if it has stems; otherwise it shows the sample, so the
    // preview is never bare.
    EXPECT_EQ(MixerEntry::forGallery(entry({})).snap, MixerEntry::sample().snap);
    EXPECT_EQ(MixerEntry::forGallery(MixerEntry{}).snap, MixerEntry::sample().snap);
    EXPECT_EQ(MixerEntry::forGallery(entry({stem("bass")})).snap, entry({stem("bass")}).snap);
    EXPECT_EQ(MixerEntry::sample().snap.stems.size(), 4);
}

TEST(WidgetViewModel, ANewSnapshotTouchesOnlyWhatChanged) {
    WidgetViewModel vm(Kind::mixer, Family::medium, false, nullptr);
    vm.setEntry(entry({stem("vocals"), stem("drums"), stem("bass")}));
    // Both spies start after the first entry, so filling the model is not counted.
    QSignalSpy reset(vm.stems(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(vm.stems(), &QAbstractItemModel::dataChanged);
    vm.setEntry(entry({stem("vocals"), stem("drums", 0.9, 127), stem("bass")}));
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    // Moving drums from 0.8 to 0.9 turns the pointer from 81 to 108 degrees and changes the
    // percent. Name and audibility stay the same, so their roles must not be reported.
    const auto roles = changed[0][2].value<QList<int>>();
    EXPECT_TRUE(roles.contains(WidgetStemModel::PercentRole));
    EXPECT_TRUE(roles.contains(WidgetStemModel::PointerRole));
    EXPECT_FALSE(roles.contains(WidgetStemModel::LabelRole));
    EXPECT_FALSE(roles.contains(WidgetStemModel::SilentRole));
    // Soloing one silences the others: each of their rows tells it.
    changed.clear();
    vm.setEntry(entry({stem("vocals", 0.8, 100, false, true), stem("drums", 0.9, 127), stem("bass")}));
    // One signal each for drums and bass; vocals was audible before and still is.
    EXPECT_EQ(changed.count(), 2);
    vm.setEntry(entry({stem("drums"), stem("vocals")})); // other stems: rebuilt
    // This spy was never cleared, so a count of 1 also proves that the solo step above reset
    // nothing.
    EXPECT_EQ(reset.count(), 1);
}

TEST(WidgetViewModel, ButtonsSendTheirIntents) {
    // Declared before the view model, which keeps a pointer to it, so that it is destroyed after
    // it.
    RecordingClient client;
    WidgetViewModel vm(Kind::mixer, Family::large, false, &client);
    // No entry was set: the calls are passed on with the given stem name, whatever the rows hold.
    vm.mute("vocals");
    vm.nudge("drums", -1);
    vm.nudge("drums", 1);
    vm.cycle();
    vm.playPause();
    EXPECT_EQ(client.sent,
              (QList<MixAction>{MixAction::mute("vocals"), MixAction::nudge("drums", -1), MixAction::nudge("drums", 1),
                                MixAction::cycle(), MixAction::playPause()}));
    WidgetViewModel none(Kind::mix, Family::small, false, nullptr);
    none.cycle(); // no client: nothing, no crash
}

TEST(GroupFeed, ReloadsWhenTheAppReplacesTheFile) {
    QTemporaryDir tmp;
    const QString dir = QDir(tmp.path()).filePath("group"); // made by the app later
    GroupFeed feed(dir);
    feed.reload();
    // A reload that finds no file still counts as done and leaves an empty snapshot.
    ASSERT_TRUE(testutil::spinUntil([&] { return feed.reloads() == 1; }));
    EXPECT_EQ(feed.entry().snap, WidgetSnapshot{});

    WidgetSnapshot a = entry({stem("vocals", 0.9, 127)}).snap;
    publish(dir, a);
    // Nobody calls reload() from here on: the feed has to notice the new folder and file itself.
    ASSERT_TRUE(testutil::spinUntil([&] { return feed.entry().snap == a; }));
    // Taken as a baseline, because creating the folder and then the file may cause more than one
    // reload.
    const int after = feed.reloads();
    WidgetSnapshot b = a;
    b.stems[0].percent = 156;
    b.stems[0].level = 1;
    publish(dir, b);
    ASSERT_TRUE(testutil::spinUntil([&] { return feed.entry().snap == b; }));
    // Removing the old file and renaming the new one into place are two changes on disk, yet they
    // must lead to a single reload.
    EXPECT_EQ(feed.reloads(), after + 1);
    // "art" named but no file: no picture.
    WidgetSnapshot c = b;
    c.art = QStringLiteral("thumb");
    publish(dir, c);
    ASSERT_TRUE(testutil::spinUntil([&] { return feed.entry().snap == c; }));
    EXPECT_TRUE(feed.entry().art.isNull());
}
