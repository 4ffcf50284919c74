/*
 * Pins down the colours of the app's palettes and how they follow the settings and the current
 * song's artwork. Palette::of gives the base colours for a mode and accent, ArtHue::vibrant takes
 * a colour from a picture, and art blends that colour into a base; ThemeState connects the three
 * and fades between results. Its tests change the settings or the fake player, then spin the event
 * loop, since sampling and fading take time. They compare with palettes rebuilt through of and
 * art, so the literal colours are checked mainly in the table and tint tests.
 */
#include "UI/Components/theme/Palette.h"
#include "Core/Settings.h"
#include "UI/Components/theme/ThemeState.h"
#include "support/FakeArtImages.h"
#include "support/FakePlayer.h"
#include "support/TestUtil.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {
// QColor::name gives "#ff453a"; dropping the first character and raising the case makes it
// "FF453A", the form the tables use. Alpha is not part of it, so a change in opacity alone goes
// unnoticed here.
QString hex(const QColor &c) { return c.name(QColor::HexRgb).mid(1).toUpper(); }

void expectHsb(const QColor &c, double h, double s, double v) {
    float ch, cs, cv;
    c.getHsvF(&ch, &cs, &cv);
    if (s > 0.01) {
        EXPECT_NEAR(ch, h, 0.002);
    }
    EXPECT_NEAR(cs, s, 0.002);
    EXPECT_NEAR(cv, v, 0.002);
}

// An opaque picture of one colour, so whatever way the sampling weighs or averages pixels, the
// answer has to be that colour.
QImage flat(const QColor &c) {
    QImage img(48, 48, QImage::Format_RGB32);
    img.fill(c);
    return img;
}
} // namespace

TEST(Palette, FixedTables) {
    struct Case {
        ThemeMode mode;
        bool dark;
        // The strings in each row below follow this order; a colour inserted here has to be
        // inserted at the same place in all three rows.
        const char *bg, *groupedBg, *cell, *fill, *fillStrong, *label, *label2, *label3, *separator, *placeholder, *red;
    };
    const Case cases[] = {
        {ThemeMode::Black, true, "000000", "000000", "1C1C1E", "1C1C1E", "3A3A3C", "FFFFFF", "8D8D93", "48484A",
         "2C2C2E", "1C1C1E", "FF453A"},
        {ThemeMode::Dark, true, "1C1C1E", "1C1C1E", "2C2C2E", "2C2C2E", "48484A", "FFFFFF", "98989D", "5A5A5E",
         "3D3D40", "3A3A3C", "FF453A"},
        {ThemeMode::White, false, "FFFFFF", "F2F2F7", "FFFFFF", "EFEFF0", "E3E3E8", "000000", "8A8A8E", "C4C4C7",
         "D8D8DC", "E5E5EA", "FF3B30"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        // The accent passed here does not matter to the row, as accents are checked separately
        // below.
        const Palette p = Palette::of(c.mode, Accent::Music);
        EXPECT_EQ(p.dark, c.dark);
        EXPECT_EQ(hex(p.bg), c.bg);
        EXPECT_EQ(hex(p.groupedBg), c.groupedBg);
        EXPECT_EQ(hex(p.cell), c.cell);
        EXPECT_EQ(hex(p.fill), c.fill);
        EXPECT_EQ(hex(p.fillStrong), c.fillStrong);
        EXPECT_EQ(hex(p.label), c.label);
        EXPECT_EQ(hex(p.label2), c.label2);
        EXPECT_EQ(hex(p.label3), c.label3);
        EXPECT_EQ(hex(p.separator), c.separator);
        EXPECT_EQ(hex(p.placeholder), c.placeholder);
        EXPECT_EQ(hex(p.red), c.red);
    }
    // Both lists are in the order of allCases<Accent>(). Black and Dark share the first, White
    // uses the second.
    const char *dark[] = {"FC3C44", "FF375F", "FF9F0A", "FFD60A", "30D158", "40C8E0", "0A84FF", "5E5CE6", "BF5AF2"};
    const char *light[] = {"FA2D48", "FF2D55", "FF9500", "FFCC00", "34C759", "30B0C7", "007AFF", "5856D6", "AF52DE"};
    const auto accents = SettingEnums::allCases<Accent>();
    // An assertion rather than an expectation, because the loop indexes all three lists up to 8. A
    // new accent needs an entry in both colour lists and a new count here.
    ASSERT_EQ(accents.size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(hex(Palette::of(ThemeMode::Black, accents[i]).accent), dark[i]);
        EXPECT_EQ(hex(Palette::of(ThemeMode::Dark, accents[i]).accent), dark[i]);
        EXPECT_EQ(hex(Palette::of(ThemeMode::White, accents[i]).accent), light[i]);
    }
    // Named directly, so these two hold whatever the order of the enum is; the loop above only
    // compares positions.
    EXPECT_EQ(hex(Palette::of(ThemeMode::White, Accent::Blue).accent), "007AFF");
    EXPECT_EQ(hex(Palette::of(ThemeMode::Dark, Accent::Blue).accent), "0A84FF");
}

// Checks how strongly an artwork colour, given as hue, saturation and brightness, pulls each part
// of a palette. Surfaces get the artwork's hue with a low saturation t, the accent a much stronger
// one, s'. The input saturation steers both: 1.0 gives t = 0.3 and 0.2 gives t = 0.1.
TEST(Palette, AlbumTint) {
    const double h = 0.6;
    // s = 1: s' = 0.9, t = 0.3.
    {
        const Palette base = Palette::of(ThemeMode::Dark, Accent::Music);
        const Palette p = base.art({h, 1.0, 0.7}, ThemeMode::Dark);
        expectHsb(p.bg, h, 0.3, 0.11);
        expectHsb(p.groupedBg, h, 0.3, 0.11);
        expectHsb(p.cell, h, 0.3, 0.17);
        expectHsb(p.fillStrong, h, 0.3, 0.27);
        expectHsb(p.separator, h, 0.3, 0.22);
        // The artwork's brightness of 0.7 is lifted to 0.85 for the accent. In the Black block
        // below, 0.9 comes through unchanged.
        expectHsb(p.accent, h, 0.9, 0.85);
        // Text, the warning red and the dark flag are not tinted; they stay equal to the base.
        EXPECT_EQ(p.label, base.label);
        EXPECT_EQ(p.red, base.red);
        EXPECT_EQ(p.dark, base.dark);
    }
    // s = 0.2: t = 0.1, the accent saturation raised to 0.5; Black keeps its backgrounds.
    {
        const Palette base = Palette::of(ThemeMode::Black, Accent::Music);
        const Palette p = base.art({h, 0.2, 0.9}, ThemeMode::Black);
        // Compared exactly and not with a tolerance: in Black mode the backgrounds are the base
        // colours themselves, while cells, strong fills and separators still take the tint.
        EXPECT_EQ(p.bg, base.bg);
        EXPECT_EQ(p.groupedBg, base.groupedBg);
        expectHsb(p.cell, h, 0.1, 0.11);
        expectHsb(p.fillStrong, h, 0.1, 0.22);
        expectHsb(p.separator, h, 0.1, 0.17);
        expectHsb(p.accent, h, 0.5, 0.9);
    }
    // White: the accent's brightness between 0.5 and 0.62.
    {
        const Palette base = Palette::of(ThemeMode::White, Accent::Music);
        // Brightness 1.0 is brought down to 0.62 and 0.3 is raised to 0.5. The second line also
        // shows a weak saturation being strengthened, from 0.3 to 0.6.
        expectHsb(base.art({h, 1.0, 1.0}, ThemeMode::White).accent, h, 0.9, 0.62);
        expectHsb(base.art({h, 0.3, 0.3}, ThemeMode::White).accent, h, 0.6, 0.5);
        const Palette p = base.art({h, 1.0, 1.0}, ThemeMode::White);
        // With t = 0.3, the saturations 0.075, 0.135 and 0.18 are 25, 45 and 60 percent of t, so
        // light surfaces are tinted more faintly than dark ones.
        expectHsb(p.bg, h, 0.075, 1.0);
        expectHsb(p.groupedBg, h, 0.135, 0.965);
        expectHsb(p.separator, h, 0.18, 0.86);
    }
}

TEST(ArtHue, Vibrant) {
    // Flat red: hue 0, saturation 1, brightness 1.
    auto red = ArtHue::vibrant(flat(QColor(255, 0, 0)));
    ASSERT_TRUE(red);
    EXPECT_NEAR(red->h, 0, 1e-6);
    EXPECT_NEAR(red->s, 1, 1e-6);
    EXPECT_NEAR(red->v, 1, 1e-6);
    // Flat grey: no saturation.
    auto grey = ArtHue::vibrant(flat(QColor(128, 128, 128)));
    // Grey still gives an answer, just one without saturation. Only a null picture gives none, so
    // a caller has to check the saturation as well as the presence of a result.
    ASSERT_TRUE(grey);
    EXPECT_NEAR(grey->s, 0, 1e-6);
    // Halves of hue 0.95 and 0.05: a red mean, not 0.5.
    QImage split(48, 48, QImage::Format_RGB32);
    // A plain average of 0.95 and 0.05 would be 0.5, which is cyan, although both halves are
    // nearly red. Hue is an angle and has to be averaged around the circle.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            split.setPixelColor(x, y, QColor::fromHsvF(x < 24 ? 0.95f : 0.05f, 1.f, 0.55f));
    auto mixed = ArtHue::vibrant(split);
    ASSERT_TRUE(mixed);
    // Distance to red from either side: a result of 0.99 counts as 0.01, the same as 0.01 itself.
    const double distance = std::min(mixed->h, 1 - mixed->h);
    EXPECT_LT(distance, 0.02) << mixed->h;
    EXPECT_FALSE(ArtHue::vibrant(QImage()));
}

namespace {
// Everything a ThemeState needs, with settings kept in a temporary folder so that each test starts
// from the defaults. The folder is declared first because the settings are built from its path,
// and it is removed last. The artUrl lambda captures this, so a rig must not be copied or moved.
struct ThemeRig {
    QTemporaryDir dir;
    Settings settings{dir.path()};
    FakePlayer player;
    FakeArtImages images;
    int urlAsks = 0;
    // Stands for turning a thumb into an address and checks on each call that artwork is asked for
    // at 120 pixels. A thumb starting with "nourl" gets no address, which must lead to no tint.
    ArtUrl artUrl = [this](const QString &thumb, int px) -> std::optional<QUrl> {
        ++urlAsks;
        EXPECT_EQ(px, 120);
        if (thumb.startsWith(QLatin1String("nourl")))
            return std::nullopt;
        return QUrl(QStringLiteral("http://127.0.0.1:1/art") + thumb);
    };
    // Has to build exactly the string artUrl builds, as the fake images are looked up by it. If
    // the two differ, a picture counts as missing.
    QUrl url(const QString &thumb) { return QUrl(QStringLiteral("http://127.0.0.1:1/art") + thumb); }
};
} // namespace

TEST(ThemeState, FollowsSettingsAndTint) {
    ThemeRig r;
    // Pictures under memory are at hand at once, those under loadable have to be loaded first. The
    // tint has to come out the same by either way.
    r.images.memory[r.url("/red")] = flat(Qt::red);
    r.images.loadable[r.url("/green")] = flat(QColor(0, 200, 0));
    r.images.memory[r.url("/grey")] = flat(Qt::gray);
    // Built after the rig, so it is destroyed before the settings, player and images it was given
    // pointers to.
    ThemeState theme(&r.settings, &r.player, r.artUrl, &r.images);
    EXPECT_EQ(theme.palette(), Palette::of(ThemeMode::Black, Accent::Music));
    EXPECT_EQ(hex(theme.palette().accent), "FC3C44");

    QSignalSpy changed(&theme, &ThemeState::paletteChanged);
    r.settings.setTheme(ThemeMode::White);
    r.settings.setAccent(Accent::Blue);
    EXPECT_EQ(theme.palette(), Palette::of(ThemeMode::White, Accent::Blue));
    // One signal per setting, with no extra one for the tint that is switched off.
    EXPECT_EQ(changed.count(), 2);

    // Album tint off: the current thumb is never sampled.
    r.player.setCurrent(QStringLiteral("k1"), QStringLiteral("/red"));
    testutil::spinFor(20);
    EXPECT_EQ(theme.samplings(), 0);
    EXPECT_FALSE(theme.tinted());

    struct Case {
        const char *name;
        QString thumb;
        bool tinted;
        double hue;
    };
    // The rows share one theme and run in this order. Grey comes right after green, so it has to
    // remove an existing tint and not merely fail to add one; the rows after it check that none
    // comes back.
    const Case cases[] = {
        {"red from memory", QStringLiteral("/red"), true, 0.0},
        {"green loaded", QStringLiteral("/green"), true, 1.0 / 3},
        {"grey is too grey", QStringLiteral("/grey"), false, 0},
        {"no URL", QStringLiteral("nourl"), false, 0},
        {"no image", QStringLiteral("/missing"), false, 0},
        {"no thumb", QString(), false, 0},
    };
    r.settings.setAlbumTheme(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        r.player.setCurrent(QStringLiteral("key") + c.thumb, c.thumb);
        // The identity is the thumb plus whether the album tint is on, so "/red" becomes
        // "/red|true". Waiting for it makes sure the new song was taken up before the tint is
        // judged.
        ASSERT_TRUE(testutil::spinUntil([&] { return theme.identity() == c.thumb + "|true"; }));
        // The previous song's hue stays until the new answer lands.
        testutil::spinUntil(
            [&] { return c.tinted ? theme.tinted() && std::abs(theme.art()->h - c.hue) < 0.01 : !theme.tinted(); });
        // The wait above compares the hue too, because right after red, tinted() is still true
        // while green is loading. Its result is not checked there; if it times out, this line
        // reports the failure.
        EXPECT_EQ(theme.tinted(), c.tinted);
        // During a fade palette() returns a mixture, so the exact comparisons below are valid only
        // once the fade has ended.
        ASSERT_TRUE(testutil::spinUntil([&] { return !theme.fading(); }));
        const Palette base = Palette::of(ThemeMode::White, Accent::Blue);
        if (c.tinted) {
            ASSERT_TRUE(theme.art());
            EXPECT_NEAR(theme.art()->h, c.hue, 0.01);
            EXPECT_EQ(theme.palette(), base.art(*theme.art(), ThemeMode::White));
        } else {
            EXPECT_EQ(theme.palette(), base);
        }
    }
    // Turning the tint off gives the base palette at once.
    r.player.setCurrent(QStringLiteral("k1"), QStringLiteral("/red"));
    // Only the tint is awaited, not the end of its fade, so the switch-off may come in the middle
    // of one. The base palette is expected even then, with no turn of the event loop in between.
    ASSERT_TRUE(testutil::spinUntil([&] { return theme.tinted(); }));
    r.settings.setAlbumTheme(false);
    EXPECT_FALSE(theme.tinted());
    EXPECT_EQ(theme.palette(), Palette::of(ThemeMode::White, Accent::Blue));
}

TEST(ThemeState, OneSamplingPerIdentityAndLateAnswersDropped) {
    ThemeRig r;
    r.settings.setAlbumTheme(true);
    r.images.loadable[r.url("/slow")] = flat(Qt::red);
    r.images.delayMs[r.url("/slow")] = 150;
    r.images.loadable[r.url("/fast")] = flat(QColor(0, 0, 255));
    ThemeState theme(&r.settings, &r.player, r.artUrl, &r.images);
    // Both songs are set without letting the event loop run, so the first picture is still on its
    // way when the second is asked for.
    r.player.setCurrent(QStringLiteral("a"), QStringLiteral("/slow"));
    r.player.setCurrent(QStringLiteral("b"), QStringLiteral("/fast"));
    ASSERT_TRUE(testutil::spinUntil([&] { return theme.tinted(); }));
    // Blue lies at two thirds of the circle. Red here would mean that the answer for the previous
    // song had been accepted.
    EXPECT_NEAR(theme.art()->h, 2.0 / 3, 0.01);
    testutil::spinFor(250); // the slow red answer arrives and is dropped
    EXPECT_NEAR(theme.art()->h, 2.0 / 3, 0.01);
    // Both songs count: a sampling is counted even if its answer is later dropped.
    EXPECT_EQ(theme.samplings(), 2);
    // Same thumb under another key, accent and theme changes: no new sampling.
    r.player.setCurrent(QStringLiteral("c"), QStringLiteral("/fast"));
    r.settings.setAccent(Accent::Green);
    r.settings.setTheme(ThemeMode::Dark);
    testutil::spinFor(20);
    EXPECT_EQ(theme.samplings(), 2);
    // The stored artwork colour is blended into the new base palette, which is how mode and accent
    // can change without looking at the picture again.
    EXPECT_EQ(theme.palette(), Palette::of(ThemeMode::Dark, Accent::Green).art(*theme.art(), ThemeMode::Dark));
}

TEST(Palette, MixGoesColourByColour) {
    const Palette a = Palette::of(ThemeMode::Black, Accent::Music);
    const Palette b = Palette::of(ThemeMode::White, Accent::Blue);
    // The two ends have to be exact, so that a finished fade equals its target and does not stop
    // at a nearly equal colour.
    EXPECT_EQ(Palette::mix(a, b, 0), a);
    EXPECT_EQ(Palette::mix(a, b, 1), b);
    const Palette half = Palette::mix(a, b, 0.5);
    // bg 000000 to FFFFFF, accent FC3C44 to 007AFF: each channel halfway.
    EXPECT_NEAR(half.bg.redF(), 0.5, 0.01);
    EXPECT_NEAR(half.accent.redF(), (0xFC / 255.0) / 2, 0.01);
    // Integer division gives (68 + 255) / 2 = 161 instead of 161.5. The tolerance of 0.01 is about
    // 2.5 steps of 255, enough to cover this and the rounding in the mix.
    EXPECT_NEAR(half.accent.blueF(), (0x44 + 0xFF) / 2 / 255.0, 0.01);
    EXPECT_NEAR(half.label2.greenF(), (0x8D + 0x8A) / 2 / 255.0, 0.01);
}

// Which changes fade: a sampled tint, or its loss to a song whose artwork gives none, fades every colour
// over 0.4 s; the theme, the accent, the tint switched off and a song without artwork change at once.
TEST(ThemeState, FadesOnlyOnATintChange) {
    ThemeRig r;
    r.images.memory[r.url("/red")] = flat(Qt::red);
    r.images.memory[r.url("/green")] = flat(QColor(0, 200, 0));
    r.images.memory[r.url("/grey")] = flat(Qt::gray);
    // Set before the theme is created, so the first row starts from a settled Dark palette.
    r.settings.setTheme(ThemeMode::Dark);
    ThemeState theme(&r.settings, &r.player, r.artUrl, &r.images);
    // Collects the palette at each change signal, which makes the single frames of a fade visible
    // afterwards.
    QList<Palette> seen;
    QObject::connect(&theme, &ThemeState::paletteChanged, [&] { seen << theme.palette(); });

    struct Case {
        const char *name;
        std::function<void()> change;
        bool fades;
    };
    // The order is part of the test, because each row starts from the palette the one before left.
    // The repeated tint rows are there to give the next row a tint to lose, such as the song
    // without artwork or the switch-off.
    const Case cases[] = {
        {"the tint arrives",
         [&] {
             r.settings.setAlbumTheme(true);
             r.player.setCurrent(QStringLiteral("a"), QStringLiteral("/red"));
         },
         true},
        {"another song's tint", [&] { r.player.setCurrent(QStringLiteral("b"), QStringLiteral("/green")); }, true},
        {"the theme", [&] { r.settings.setTheme(ThemeMode::White); }, false},
        {"an artwork too grey to tint", [&] { r.player.setCurrent(QStringLiteral("c"), QStringLiteral("/grey")); },
         true},
        {"the tint again", [&] { r.player.setCurrent(QStringLiteral("d"), QStringLiteral("/red")); }, true},
        {"a song without artwork", [&] { r.player.setCurrent(QStringLiteral("e"), QString()); }, false},
        {"the tint once more", [&] { r.player.setCurrent(QStringLiteral("f"), QStringLiteral("/green")); }, true},
        {"the tint switched off", [&] { r.settings.setAlbumTheme(false); }, false},
        // (A tinted palette takes its accent from the artwork.)
        {"the accent", [&] { r.settings.setAccent(Accent::Teal); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fade left over from the previous row would make the frames and counts below
        // meaningless.
        ASSERT_FALSE(theme.fading());
        const Palette before = theme.palette();
        seen.clear();
        c.change();
        if (!c.fades) {
            // Checked with no event loop turn after the change, so the new palette must be in
            // place when the setter returns, and announced by exactly one signal.
            EXPECT_FALSE(theme.fading());
            EXPECT_EQ(theme.palette(), theme.target());
            EXPECT_EQ(seen.size(), 1);
            continue;
        }
        // Sampling may not answer immediately, so the fade may not have begun yet. Without this
        // first wait, the next one could succeed before anything had happened.
        ASSERT_TRUE(testutil::spinUntil([&] { return theme.fading() || theme.palette() != before; }));
        ASSERT_TRUE(testutil::spinUntil([&] { return !theme.fading(); }));
        const Palette after = theme.target();
        EXPECT_NE(after, before);
        EXPECT_EQ(theme.palette(), after);
        // Frames in between, each colour on its way: background, cells and accent move together.
        ASSERT_GE(seen.size(), 3);
        EXPECT_EQ(seen.last(), after);
        // Only tests that a colour equals neither end; it does not check the order of the
        // channels. The search then needs one frame in which accent, cell and fill are all under
        // way, so colours fading one after another would fail.
        const auto strictlyBetween = [](const QColor &x, const QColor &a, const QColor &b) { return x != a && x != b; };
        const auto inBetween = std::find_if(seen.begin(), seen.end(), [&](const Palette &p) {
            return strictlyBetween(p.accent, before.accent, after.accent) &&
                   strictlyBetween(p.cell, before.cell, after.cell) && strictlyBetween(p.fill, before.fill, after.fill);
        });
        EXPECT_NE(inBetween, seen.end());
    }
}

TEST(ThemeState, ThemeChangeDuringAFadeLandsAtOnce) {
    ThemeRig r;
    r.images.memory[r.url("/red")] = flat(Qt::red);
    r.settings.setAlbumTheme(true);
    ThemeState theme(&r.settings, &r.player, r.artUrl, &r.images);
    r.player.setCurrent(QStringLiteral("a"), QStringLiteral("/red"));
    // Stops waiting as soon as the fade is running, so the theme change hits it part-way.
    ASSERT_TRUE(testutil::spinUntil([&] { return theme.fading(); }));
    r.settings.setTheme(ThemeMode::White);
    EXPECT_FALSE(theme.fading());
    // The artwork colour survives the interrupted fade and is applied to the White base at full
    // strength.
    ASSERT_TRUE(theme.art());
    const Palette white = Palette::of(ThemeMode::White, Accent::Music).art(*theme.art(), ThemeMode::White);
    EXPECT_EQ(theme.palette(), white);
    // Longer than the 0.4 s a whole fade takes.
    testutil::spinFor(500); // no stale frame of the stopped fade lands afterwards
    EXPECT_EQ(theme.palette(), white);
}

TEST(ThemeState, TileAccentFollowsTheAccentSettingOnly) {
    ThemeRig r;
    r.images.memory[r.url("/green")] = flat(QColor(0, 200, 0));
    ThemeState theme(&r.settings, &r.player, r.artUrl, &r.images);
    QSignalSpy changed(&theme, &ThemeState::tileAccentChanged);
    // The light variant of the accent even though the default mode is Black, where the palette's
    // own accent is FC3C44.
    EXPECT_EQ(hex(theme.tileAccent()), "FA2D48");
    r.settings.setTheme(ThemeMode::Black);
    r.settings.setAlbumTheme(true);
    r.player.setCurrent(QStringLiteral("a"), QStringLiteral("/green"));
    ASSERT_TRUE(testutil::spinUntil([&] { return theme.tinted(); }));
    EXPECT_EQ(hex(theme.tileAccent()), "FA2D48");
    // Neither the mode nor a green tint that has fully arrived may send this signal.
    EXPECT_EQ(changed.count(), 0);
    r.settings.setAccent(Accent::Orange);
    // Orange from the light list again; its dark variant would be FF9F0A.
    EXPECT_EQ(hex(theme.tileAccent()), "FF9500");
    EXPECT_EQ(changed.count(), 1);
}
