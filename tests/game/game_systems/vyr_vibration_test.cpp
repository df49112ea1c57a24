#include "game/game_systems/vyr_vibration.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/framework/vibration_resource.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/game_systems/game_man.h"
#include "game/game_systems/vyr_pad.h"
#include "game/info/info_man.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/framework/vib_writer.h"

namespace {

class VyrVibrationTest : public ResourceFixture {
public:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        test_vib::Entry entry;
        entry.padKind = 1;
        entry.pad = {0, 0.0f, 0.0f, 1.0f, 1.0f, 100000, 1.0f, 1.0f, 100000};
        writeNative("test.vib", test_vib::file({entry, entry}));
        mpResource = static_cast<rVibration*>(get(rVibration::DTI(), "test", sResource::FLAG_LOAD_NOW));
        ASSERT_NE(mpResource, nullptr);
        vibration = std::make_unique<sVyrVibration>();
        vibration->setVibration(mpResource);
        // Local players 0 and 1 on pads 2 and 3; slot 5 a remote player.
        pads.setPadNoOfPlayer(0, 2);
        pads.setPadNoOfPlayer(1, 3);
        for (uint32_t slot : {0u, 1u, 5u}) {
            auto& p = player[slot];
            p.setState(cUnit::STATE_ACTIVE);
            p.mPlayerNo = slot == 5 ? -3 : int32_t(slot);
            players.setPlayer(slot, &p);
        }
    }
    void TearDown() override
    {
        vibration.reset();
        if (mpResource)
            mpResource->release();
        ResourceFixture::TearDown();
    }
    // The pads the request of slot reached.
    uint32_t padsOf(int32_t handle)
    {
        for (uint32_t n = 0; n < sVibration::kSlotNum; ++n) {
            if (vibration->getSlot(n).mActiveParts != 0 && int32_t(vibration->getSlot(n).mId) == handle)
                return vibration->getSlot(n).mPadMask;
        }
        return 0;
    }

    rVibration* mpResource = nullptr;
    sVyrPad pads;
    sPlayer players;
    uPlayer player[8];
    sGameMan game;
    sInfoMan info;
    std::unique_ptr<sVyrVibration> vibration;
};

// All ten target bits mean the two local players' pads; otherwise each
// named human player's own pad, unless its vibration option is off.
TEST_F(VyrVibrationTest, TargetsBecomePads)
{
    const struct {
        const char* name;
        uint32_t targets;
        uint32_t pads;
    } cases[] = {
        {"everyone", 0x3FF, 0xC},
        {"slot 0", 0x1, 0x4},
        {"slot 1", 0x2, 0x8},
        {"player number 0", 0x100, 0x4},
        {"player number 1", 0x200, 0x8},
        {"remote slot 5", 0x20, 0},
        {"empty slot 3", 0x8, 0},
        {"nobody", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sVyrVibration::targetsToPads(c.targets, true), c.pads) << c.name;

    player[1].mbAIControlled = true;
    EXPECT_EQ(sVyrVibration::targetsToPads(0x2, true), 0u) << "partner AI";
    EXPECT_EQ(sVyrVibration::targetsToPads(0x3FF, true), 0xCu) << "the local players' pads all the same";
    game.setTwoPlayer(1); // each local player's own options
    game.setVibration(0, 1, true);
    EXPECT_EQ(sVyrVibration::targetsToPads(0x3FF, true), 0x8u) << "player 0 turned it off";
    EXPECT_EQ(sVyrVibration::targetsToPads(0x1, true), 0u);
    EXPECT_EQ(sVyrVibration::slotBit(9), 0x200u);
    EXPECT_EQ(sVyrVibration::slotBit(10), 1u);
    EXPECT_EQ(sVyrVibration::slotBit(-1), 1u);
}

TEST_F(VyrVibrationTest, RequestsAreRefusedForKeyboardPauseQuietModeAndNoPad)
{
    const int32_t handle = vibration->request(0, 0x1);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(padsOf(handle), 0x4u);
    const struct {
        const char* name;
        void (*set)(VyrVibrationTest&, bool);
    } refusals[] = {
        {"keyboard", [](VyrVibrationTest& t, bool on) { t.info.setInputKind(on ? sInfoMan::INPUT_KEYBOARD : 0); }},
        {"paused", [](VyrVibrationTest& t, bool on) { t.vibration->mPause = on ? 1 : 0; }},
        {"quiet mode", [](VyrVibrationTest& t, bool on) { t.game.setGameMode(on ? 4 : 0); }},
    };
    for (const auto& r : refusals) {
        r.set(*this, true);
        EXPECT_EQ(vibration->request(1, 0x1), -1) << r.name;
        r.set(*this, false);
    }
    EXPECT_EQ(vibration->request(1, 0x8), -1) << "no pad";
    EXPECT_GE(vibration->request(1, 0x2), 0);

    vibration->vibrateUnit(&player[0], nullptr, 7);
    EXPECT_EQ(player[0].mRequestedVibration, 7);
    info.setInputKind(sInfoMan::INPUT_KEYBOARD);
    vibration->vibrateUnit(&player[0], nullptr, 8);
    EXPECT_EQ(player[0].mRequestedVibration, 7);
}

// While the game plays, a channel starts a changed request and stops on a
// negative one; otherwise both channels forget their patterns.
TEST_F(VyrVibrationTest, ChannelsFollowTheirRequestsWhileTheGamePlays)
{
    auto playing = [&] {
        uint32_t n = 0;
        for (uint32_t s = 0; s < sVibration::kSlotNum; ++s)
            n += vibration->getSlot(s).mActiveParts != 0 ? 1 : 0;
        return n;
    };
    vibration->mMain = {0x1, 0, -1, -1};
    vibration->mSub = {0x2, 1, -1, -1};
    vibration->move();
    EXPECT_EQ(vibration->mMain.mPlayNo, -1) << "no game area";
    EXPECT_EQ(vibration->mMain.mReqNo, -1);
    EXPECT_EQ(playing(), 0u);
    // The channel step itself, with the game area's play state given.
    vibration->mMain = {0x1, 0, -1, -1};
    vibration->mSub = {0x2, 1, -1, -1};
    vibration->stepChannels(true);
    EXPECT_EQ(vibration->mMain.mPlayNo, 0);
    EXPECT_EQ(vibration->mSub.mPlayNo, 1);
    EXPECT_EQ(playing(), 2u);
    vibration->stepChannels(true);
    EXPECT_EQ(playing(), 2u) << "unchanged requests start nothing";
    vibration->mMain.mReqNo = -1;
    vibration->stepChannels(true);
    EXPECT_EQ(playing(), 1u) << "the stopped one ends";
    EXPECT_EQ(vibration->mMain.mPlayNo, -1);
    vibration->stepChannels(false);
    EXPECT_EQ(vibration->mSub.mReqNo, -1);
    EXPECT_EQ(vibration->mSub.mPlayNo, -1);
}

} // namespace
