#include "engine/sound/sound_system.h"

#include <gtest/gtest.h>

namespace {

int gBankA;
int gBankB;

TEST(SoundRecentPick, FindsTheNewestValueOfTheSameObjectAndNumber)
{
    sSound sound;
    EXPECT_EQ(sSound::mpInstance, &sound);
    EXPECT_EQ(sound.findRecentPick(&gBankA, 3), -1);
    sound.rememberPick(&gBankA, 3, 7);
    sound.rememberPick(&gBankB, 3, 1);
    sound.rememberPick(&gBankA, 4, 2);
    sound.rememberPick(&gBankA, 3, 9);
    EXPECT_EQ(sound.findRecentPick(&gBankA, 3), 9);
    EXPECT_EQ(sound.findRecentPick(&gBankB, 3), 1);
    EXPECT_EQ(sound.findRecentPick(&gBankB, 4), -1);
}

TEST(SoundRecentPick, SeesAtMostTheFifteenNewestRecords)
{
    sSound sound;
    sound.rememberPick(&gBankA, 1, 5);
    for (uint32_t i = 0; i < 14; ++i)
        sound.rememberPick(&gBankB, 100 + i, i);
    // Fifteen records: the first is still the fifteenth newest.
    EXPECT_EQ(sound.findRecentPick(&gBankA, 1), 5);
    sound.rememberPick(&gBankB, 200, 0);
    // Sixteen: the ring is full and the walk stops one short of the cursor.
    EXPECT_EQ(sound.findRecentPick(&gBankA, 1), -1);
    sound.rememberPick(&gBankB, 201, 0);
    // Seventeen: the oldest record was overwritten.
    EXPECT_EQ(sound.findRecentPick(&gBankA, 1), -1);
    EXPECT_EQ(sound.findRecentPick(&gBankB, 201), 0);
}

TEST(SoundRecentPick, ForgottenRecordEndsLaterLookupsThatReachIt)
{
    sSound sound;
    sound.rememberPick(&gBankA, 1, 5);
    sound.rememberPick(&gBankB, 2, 6);
    sound.rememberPick(&gBankA, 3, 7);
    sound.forgetRecentPick(&gBankB, 2);
    EXPECT_EQ(sound.findRecentPick(&gBankB, 2), -1);
    EXPECT_EQ(sound.findRecentPick(&gBankA, 3), 7);
    // Older than the emptied record: no longer found.
    EXPECT_EQ(sound.findRecentPick(&gBankA, 1), -1);
}

TEST(SoundRecentPick, NoStreamPlaysYet)
{
    sSound sound;
    EXPECT_EQ(sound.findStreamHandle(nullptr, -1, -1), 0u);
}

} // namespace
