/*
 * Checks how preset lists are put together from stored settings and how a live mix is matched to a
 * preset. Each test gets its own Settings over a temporary directory, writes order, hidden, locked
 * or custom presets into it and reads the outcome back through MixPresets and CustomPreset. A
 * preset is known by an id, c: or b: followed by its name, and the order and hidden strings hold
 * such ids one per line. The steps inside a test build on what its earlier lines stored, so they
 * can't be moved freely.
 */
#include "Playback/MixPresets.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct Presets : ::testing::Test {
    QTemporaryDir dir;
    MemorySecretStore secrets;
    // Has to stay below dir and secrets: members are built in declaration order, and this
    // initialiser uses both. Destruction runs the other way round, so the secret store outlives
    // the settings that were given its address.
    Settings settings{dir.filePath("prefs"), &secrets};

    // Built-ins stay bare and customs get c:, so a custom preset that shares a built-in's name
    // still shows up as a difference in a list comparison.
    static QStringList names(const QList<MixPreset> &presets) {
        QStringList out;
        for (const auto &p : presets)
            out << (p.custom ? "c:" : "") + p.name;
        return out;
    }
    static StemSetting at(float level, bool muted = false, bool solo = false) {
        return StemSetting{level, muted, solo};
    }
    // The order counts as well as the names: it is the expected default order, and it explains the
    // positions used below, such as all()[4] for Rhythm and all()[6] for No Bass.
    const QStringList builtIns{"Full Mix", "Karaoke", "A Cappella", "No Drums", "Rhythm", "No Guitar", "No Bass"};
    const QStringList fourStems{"vocals", "drums", "bass", "other"};
};
} // namespace

TEST_F(Presets, OrderedAndBar) {
    EXPECT_EQ(names(MixPresets::ordered(settings)), builtIns);
    EXPECT_EQ(names(MixPresets::bar(settings)), builtIns);
    CustomPreset::add(settings, "A", {{"vocals", at(0.5f)}});
    CustomPreset::add(settings, "B", {});
    // Customs come before the built-ins, in the order they were added.
    QStringList withCustoms{"c:A", "c:B"};
    withCustoms << builtIns;
    EXPECT_EQ(names(MixPresets::ordered(settings)), withCustoms);

    // Rhythm, a deleted preset, Rhythm again: Rhythm first, the rest in combined order.
    settings.setPresetOrder("b:Rhythm\nc:Gone\nb:Rhythm");
    // Nine entries from three stored lines: the repeated id and the id without a preset add
    // nothing, and the eight presets the order doesn't name follow behind Rhythm.
    EXPECT_EQ(names(MixPresets::ordered(settings)), (QStringList{"Rhythm", "c:A", "c:B", "Full Mix", "Karaoke",
                                                                 "A Cappella", "No Drums", "No Guitar", "No Bass"}));
    // Blank lines are skipped wherever they stand. c:B is named and c:A is not, so B overtakes A
    // although A was added first.
    settings.setPresetOrder("\nb:No Bass\n\nc:B\n");
    EXPECT_EQ(names(MixPresets::ordered(settings)).mid(0, 3), (QStringList{"No Bass", "c:B", "c:A"}));

    settings.setPresetOrder("");
    settings.setHiddenPresets("c:A");
    EXPECT_EQ(names(MixPresets::bar(settings)), withCustoms); // customs are never hidden
    settings.setHiddenPresets("b:Karaoke\nc:A\n");
    // The custom id and the empty last line are dropped on reading, so only ids that can really be
    // hidden come back.
    EXPECT_EQ(MixPresets::hidden(settings), QSet<QString>{"b:Karaoke"});
    // Hiding takes a preset off the bar but leaves it in the full ordered list.
    EXPECT_TRUE(names(MixPresets::ordered(settings)).contains("Karaoke"));
    EXPECT_FALSE(names(MixPresets::bar(settings)).contains("Karaoke"));

    // The custom preset is made on the spot with an empty mix, unlike the stored A. That is
    // enough, because only the ids are written, joined by a newline with none at the end.
    MixPresets::setOrder(settings, {MixPresets::all()[6], MixPresets::custom({"A", {}})});
    EXPECT_EQ(settings.presetOrder(), "b:No Bass\nc:A");
}

TEST_F(Presets, IdentityAndBuild) {
    // Takes a built-in's name on purpose: the prefix alone has to keep the two apart.
    const MixPreset customFull = MixPresets::custom({"Full Mix", {{"drums", at(0.8f, true)}}});
    EXPECT_EQ(customFull.id(), "c:Full Mix");
    EXPECT_EQ(MixPresets::full().id(), "b:Full Mix");
    EXPECT_FALSE(customFull == MixPresets::full());
    EXPECT_TRUE(MixPresets::custom({"X", {}}) == MixPresets::custom({"X", {{"bass", at(0.1f)}}})); // by id only
    EXPECT_TRUE(customFull.build({}));                             // a custom preset always applies
    EXPECT_FALSE(MixPresets::all()[4].build({"drums", "vocals"})); // Rhythm needs bass too
    EXPECT_EQ(MixPresets::all()[4].build({"drums", "bass"}),
              (Mix{{"drums", at(0.8f, false, true)}, {"bass", at(0.8f, false, true)}}));
    // Full Mix needs no stem at all. The result is an optional, so an empty mix here is a success
    // and differs from the empty optional that Rhythm gives above.
    EXPECT_EQ(MixPresets::full().build({}), Mix());
}

TEST_F(Presets, Current) {
    // The rows show that a level counts even on a muted stem: vocals muted at 0.8 is Karaoke, at
    // 0.79 it is nothing. The last row has the exact Rhythm mix, but the song has no bass stem, so
    // Rhythm doesn't apply and can't match.
    struct Case {
        QStringList stems;
        Mix mix;
        const char *preset; // "" for none
    } cases[] = {
        {fourStems, {}, "b:Full Mix"},
        {fourStems, {{"vocals", at(0.8f)}}, "b:Full Mix"}, // default entries drop out
        {fourStems, {{"vocals", at(0.8f, true)}}, "b:Karaoke"},
        {fourStems, {{"vocals", at(0.79f, true)}}, ""},
        {fourStems, {{"piano", at(0.8f, true)}}, ""}, // survives normalisation
        {fourStems, {{"drums", at(0.8f, false, true)}, {"bass", at(0.8f, false, true)}}, "b:Rhythm"},
        {{"drums"}, {{"drums", at(0.8f, false, true)}, {"bass", at(0.8f, false, true)}}, ""},
    };
    // No custom preset is stored yet, so the form that reads the settings and the form that knows
    // only built-ins have to agree on each row. A null QString equals an empty one, which lets ""
    // stand for no match.
    for (const auto &c : cases) {
        const auto p = MixPresets::current(settings, c.stems, c.mix);
        EXPECT_EQ(p ? p->id() : QString(), QString::fromLatin1(c.preset));
        const auto b = MixPresets::current(c.stems, c.mix);
        EXPECT_EQ(b ? b->id() : QString(), QString::fromLatin1(c.preset));
    }
    // An earlier custom preset with an empty mix wins over Full Mix; the built-in form ignores it.
    CustomPreset::add(settings, "Plain", {{"vocals", at(0.8f)}});
    // Plain holds vocals at the default 0.8, which normalises to the empty mix. Two presets now
    // match the same mix, and the first in order wins.
    EXPECT_EQ(MixPresets::current(settings, fourStems, {})->id(), "c:Plain");
    EXPECT_EQ(MixPresets::current(fourStems, {})->id(), "b:Full Mix");
    // Naming Full Mix in the order moves it ahead of Plain, which turns the same match around.
    settings.setPresetOrder("b:Full Mix");
    EXPECT_EQ(MixPresets::current(settings, fourStems, {})->id(), "b:Full Mix");
}

TEST_F(Presets, Next) {
    const Mix noBass{{"bass", at(0.8f, true)}};
    // No guitar stem: never No Guitar; from No Bass (last applicable) back to the first.
    QStringList seen;
    Mix mix;
    // Six of the seven built-ins apply to these stems, so the seventh step shows the wrap. The
    // walk starts from an empty mix, which is Full Mix, and therefore Karaoke comes first.
    for (int i = 0; i < 7; ++i) {
        const MixPreset p = MixPresets::next(settings, fourStems, mix);
        seen << p.name;
        // Dereferences without a check, which holds only because next returns a preset that can be
        // built from these stems.
        mix = *p.build(fourStems);
    }
    EXPECT_EQ(seen, (QStringList{"Karaoke", "A Cappella", "No Drums", "Rhythm", "No Bass", "Full Mix", "Karaoke"}));
    EXPECT_EQ(MixPresets::next(settings, fourStems, noBass).name, "Full Mix");
    // A mix that is no preset: the first applicable.
    EXPECT_EQ(MixPresets::next(settings, fourStems, {{"vocals", at(0.3f)}}).name, "Full Mix");
    // A hidden preset's mix counts as no match.
    settings.setHiddenPresets("b:Full Mix\nb:Karaoke");
    // Muted vocals would be Karaoke, but Karaoke is hidden. The step therefore starts over at the
    // first visible preset that applies, instead of going on from Karaoke's place.
    EXPECT_EQ(MixPresets::next(settings, fourStems, {{"vocals", at(0.8f, true)}}).name, "A Cappella");
    // Everything hidden: Full Mix anyway.
    settings.setHiddenPresets("b:Full Mix\nb:Karaoke\nb:A Cappella\nb:No Drums\nb:Rhythm\nb:No Guitar\nb:No Bass");
    EXPECT_EQ(MixPresets::next(settings, fourStems, noBass).name, "Full Mix");
    // One applicable that matches: itself.
    CustomPreset::add(settings, "Mine", noBass);
    // Customs can't be hidden, so Mine is the only candidate left and the step after it wraps
    // round to itself.
    EXPECT_EQ(MixPresets::next(settings, fourStems, noBass).id(), "c:Mine");
}

TEST_F(Presets, AddRemoveAndLock) {
    CustomPreset::add(settings, "A", {{"vocals", at(0.5f)}, {"drums", at(0.8f)}});
    CustomPreset::add(settings, "B", {});
    CustomPreset::add(settings, "A", {{"bass", at(0.8f, true)}, {"other", at(0.8f)}});
    const auto stored = CustomPreset::load(settings);
    // Stops the test here on a wrong size, because the next lines index into the list.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].name, "B");
    // The new mix replaces the old one and is not merged with it: vocals is gone. The other stem
    // at 0.8 is a default and is not stored either.
    EXPECT_EQ(stored[1], (CustomPreset{"A", {{"bass", at(0.8f, true)}}})); // replaced, moved last, normalised

    settings.setLockedPreset("c:A");
    EXPECT_EQ(MixPresets::locked(settings)->id(), "c:A");
    CustomPreset::remove(settings, "B");
    // Removing some other preset leaves the lock alone; removing the locked one, just below,
    // clears the stored id too.
    EXPECT_EQ(settings.lockedPreset(), "c:A");
    CustomPreset::remove(settings, "A");
    EXPECT_EQ(settings.lockedPreset(), "");
    EXPECT_FALSE(MixPresets::locked(settings));
    EXPECT_TRUE(CustomPreset::load(settings).isEmpty());

    settings.setLockedPreset("b:No Drums");
    EXPECT_EQ(MixPresets::locked(settings)->name, "No Drums");
    // The id is stored as given, but with no preset behind it the lock reads as none.
    settings.setLockedPreset("c:Gone");
    EXPECT_FALSE(MixPresets::locked(settings));

    // An unreadable element hides only itself; text that is no list reads as none.
    settings.setPresets(R"([{"name":"A","mix":{}},{"name":"B"}])");
    EXPECT_EQ(CustomPreset::load(settings), QList<CustomPreset>({CustomPreset{"A", {}}}));
    settings.setPresets("not json");
    EXPECT_TRUE(CustomPreset::load(settings).isEmpty());
}

// One element that does not read (written by a later version, or damaged) neither hides the others nor
// is lost by the next change.
TEST_F(Presets, AnUnreadableElementHidesOnlyItselfAndSurvivesChanges) {
    const QString bad = R"({"name":"Later","mix":{"vocals":"loud"}})";
    // Four elements: two that read, an object whose vocals setting is a string, and a bare number
    // that isn't even an object.
    const QString stored = R"([{"name":"A","mix":{}},)" + bad + R"(,{"name":"B","mix":{}},7])";
    struct Case {
        const char *name;
        std::function<void()> change;
        QStringList names; // readable, in order
    };
    // The changes are only kept here and run later, inside the loop, after the stored text has
    // been set. The last row shows that a name found in an unreadable element doesn't get it
    // removed.
    const Case cases[] = {
        {"add", [&] { CustomPreset::add(settings, "C", {}); }, {"A", "B", "C"}},
        {"replace", [&] { CustomPreset::add(settings, "A", {}); }, {"B", "A"}},
        {"remove", [&] { CustomPreset::remove(settings, "B"); }, {"A"}},
        {"remove what does not read", [&] { CustomPreset::remove(settings, "Later"); }, {"A", "B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.setPresets(stored);
        EXPECT_EQ(CustomPreset::load(settings).size(), 2);
        c.change();
        QStringList names;
        for (const CustomPreset &p : CustomPreset::load(settings))
            names << p.name;
        EXPECT_EQ(names, c.names);
        // Looks at the raw stored text, since load leaves out exactly the elements that are to be
        // found here.
        const QJsonArray after = QJsonDocument::fromJson(settings.presets().toUtf8()).array();
        EXPECT_TRUE(after.contains(QJsonDocument::fromJson(bad.toUtf8()).object())) << "kept as it was";
        EXPECT_TRUE(after.contains(7));
    }
}

TEST_F(Presets, AValueThatIsNoListIsCopiedAsideBeforeAnAddReplacesIt) {
    settings.setPresets("[{\"name\":\"A\", broken");
    CustomPreset::add(settings, "New", {});
    EXPECT_EQ(CustomPreset::load(settings), QList<CustomPreset>({CustomPreset{"New", {}}}));
    // The copy lies beside the preferences under a name with a varying ending, hence the pattern.
    const QStringList asides = QDir(dir.filePath("prefs")).entryList({"presets.bad-*"}, QDir::Files);
    ASSERT_EQ(asides.size(), 1);
    QFile aside(QDir(dir.filePath("prefs")).filePath(asides[0]));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The copy has to match the old text byte for byte, so that nothing of a damaged list is lost
    // when the new one is stored.
    EXPECT_EQ(aside.readAll(), "[{\"name\":\"A\", broken");
}

TEST_F(Presets, VocalsSilent) {
    // Vocals count as silent when the song has that stem and its gain comes to 0: by level 0, by
    // its own mute, even under its own solo, or by another playing stem's solo. In the first row
    // the mix mutes vocals, but the song has no such stem, so there is nothing to be silent.
    struct Case {
        QStringList stems;
        Mix mix;
        bool silent;
    } cases[] = {
        {{"drums", "bass"}, {{"vocals", at(0.8f, true)}}, false},
        {fourStems, {}, false},
        {fourStems, {{"drums", at(0.8f, false, true)}}, true},
        {fourStems, {{"drums", at(0.8f, false, true)}, {"vocals", at(0.8f, false, true)}}, false},
        {fourStems, {{"drums", at(0.8f, false, true)}, {"vocals", at(0.8f, true, true)}}, true},
        {fourStems, {{"vocals", at(0.f)}}, true},
        {fourStems, {{"vocals", at(0.8f, true)}}, true},
        {fourStems, {{"piano", at(0.8f, false, true)}}, false}, // a solo on a stem the song lacks
    };
    for (const auto &c : cases)
        EXPECT_EQ(MixPresets::vocalsSilent(c.stems, c.mix), c.silent);
}
