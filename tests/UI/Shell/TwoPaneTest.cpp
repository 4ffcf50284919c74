/*
 * Checks where a window is divided into two panes, and when it stays whole, given its size, its
 * place on the screen, the idiom and any dividing regions. One table feeds one loop, which
 * compares the presence of a cut before its numbers. Without a region, a side-by-side cut centres
 * its gap on the screen's middle, not the window's.
 */
#include "UI/Shell/TwoPane.h"

#include <gtest/gtest.h>

TEST(TwoPane, Cut) {
    using I = TwoPane::Idiom;
    struct Case {
        const char *name;
        QSizeF size;
        double screen, x;
        I idiom;
        QList<QRectF> regions;
        std::optional<PaneCut> cut;
    };
    // At x 100 on an 800 screen the middle falls at 400 - 100 = 300, so the first pane is 300 - 12
    // = 288 and the second 700 - 288 - 24 = 388.
    const Case cases[] = {
        {"700x500 splits", {700, 500}, 700, 0, I::Phone, {}, PaneCut{true, 338, 24, 338}},
        {"699x500 does not", {699, 500}, 699, 0, I::Phone, {}, std::nullopt},
        {"700x499 does not", {700, 499}, 700, 0, I::Phone, {}, std::nullopt},
        {"500x700 top and bottom", {500, 700}, 500, 0, I::Phone, {}, PaneCut{false, 338, 24, 338}},
        {"800 wide at x 0", {800, 600}, 800, 0, I::Phone, {}, PaneCut{true, 388, 24, 388}},
        {"700 wide at x 100", {700, 600}, 800, 100, I::Phone, {}, PaneCut{true, 288, 24, 388}},
        {"a pane of exactly 200 is none", {700, 600}, 424, 0, I::Phone, {}, std::nullopt},
        {"a pane of 201 is a cut", {700, 600}, 426, 0, I::Phone, {}, PaneCut{true, 201, 24, 475}},
        {"a halved middle rounds away from zero", {701, 600}, 701, 0, I::Phone, {}, PaneCut{true, 339, 24, 338}},
        {"a pad never cuts", {1200, 800}, 1200, 0, I::Pad, {}, std::nullopt},
        {"a square division is a vertical strip",
         {1000, 800},
         1000,
         0,
         I::Pad,
         {QRectF(480, 380, 40, 40)},
         PaneCut{true, 480, 40, 480}},
        {"a wide division stacks",
         {1000, 800},
         1000,
         0,
         I::Phone,
         {QRectF(0, 390, 1000, 20)},
         PaneCut{false, 390, 20, 390}},
        {"a division near the edge is none", {1000, 800}, 1000, 0, I::Phone, {QRectF(150, 0, 20, 800)}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = TwoPane::cut(c.size, c.screen, c.x, c.idiom, c.regions);
        // A mismatch ends the test here, so the expected cut is never dereferenced when empty.
        ASSERT_EQ(got.has_value(), c.cut.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.cut) << got->first << " " << got->gap << " " << got->second;
            // Rounding may not lose a pixel: 339 + 24 + 338 is still 701.
            EXPECT_DOUBLE_EQ(got->first + got->gap + got->second, got->vertical ? c.size.width() : c.size.height());
        }
    }
}
