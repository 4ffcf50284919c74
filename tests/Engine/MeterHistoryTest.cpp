/*
 * Checks a bounded history of level blocks, each added under a token and a start frame. A read
 * takes the token's latest block at or before the frame asked for; when none is near enough it
 * returns false and leaves the caller's buffer alone.
 */
#include "Engine/MeterHistory.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MeterHistory, ReadsTheNewestBlockAtOrBeforeTheFrame) {
    MeterHistory h;
    const float a[3] = {0.1f, 0.2f, 0.3f};
    const float b[3] = {0.4f, 0.5f, 0.6f};
    h.add(7, 0, a, 3);
    h.add(7, 256, b, 3);
    h.add(8, 0, b, 3); // another track's block in between

    // A block answers for 8192 frames past its start, inclusive: the one at 256 is found at 8448
    // but not at 8449.
    struct Row {
        qint64 token, frame;
        bool found;
        float first;
    } rows[] = {
        {7, 0, true, 0.1f},        {7, 255, true, 0.1f}, {7, 256, true, 0.4f}, {7, 256 + 8192, true, 0.4f},
        {7, 256 + 8193, false, 0}, {7, -1, false, 0},    {9, 100, false, 0},   {8, 10, true, 0.4f},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.token << " @ " << r.frame);
        std::vector<float> out(3, -1.0f);
        EXPECT_EQ(h.read(r.token, r.frame, out.data(), 3), r.found);
        if (r.found)
            EXPECT_FLOAT_EQ(out[0], r.first);
        else
            EXPECT_EQ(out[0], -1.0f);
    }
}

TEST(MeterHistory, KeepsEightSlotsPaddedWithZeros) {
    MeterHistory h;
    const float ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    h.add(1, 0, ten, 10);
    std::vector<float> out(10, -1.0f);
    ASSERT_TRUE(h.read(1, 0, out.data(), 10));
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, -1, -1}));

    const float two[2] = {0.5f, 0.25f};
    h.add(1, 256, two, 2);
    std::fill(out.begin(), out.end(), -1.0f);
    ASSERT_TRUE(h.read(1, 300, out.data(), 8));
    // Frame 300 falls to the block at 256; its six missing levels read as zeros, and the last two
    // entries keep -1 because only 8 were asked for.
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.25f, 0, 0, 0, 0, 0, 0, -1, -1}));
}

TEST(MeterHistory, OverwritesTheOldestAfter1024BlocksAndClears) {
    MeterHistory h;
    for (int i = 0; i < 1100; ++i) {
        // The value is the block's index, so a read shows which block answered. Of 1100 blocks the
        // last 1024 remain: 76 to 1099.
        const float v = float(i);
        h.add(3, qint64(i) * 256, &v, 1);
    }
    float out = -1;
    EXPECT_FALSE(h.read(3, 10, &out, 1)) << "block 0 was overwritten";
    ASSERT_TRUE(h.read(3, 76 * 256, &out, 1));
    EXPECT_EQ(out, 76.0f);
    ASSERT_TRUE(h.read(3, 1099 * 256 + 5, &out, 1));
    EXPECT_EQ(out, 1099.0f);
    h.clear();
    EXPECT_FALSE(h.read(3, 1099 * 256, &out, 1));
}
