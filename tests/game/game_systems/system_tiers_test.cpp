#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "game/achievement/account_manager.h"
#include "game/achievement/door_hit_zone.h"
#include "game/achievement/game_presence.h"
#include "game/game_systems/episode_systems.h"
#include "game/game_systems/game_id_tables.h"
#include "game/game_systems/resident_systems.h"
#include "game/game_systems/stage_systems.h"
#include "game/game_systems/system_factory.h"
#include "game/gui/guide_manager_gui.h"
#include "game/lumo/lumo_access_manager.h"
#include "game/lumo/lumo_texture_manager.h"
#include "game/lumo/rest_server_access.h"
#include "game/network/network_error_manage.h"
#include "game/network/ranking_manager.h"
#include "game/network/session_manager.h"
#include "game/network/session_manager_sub.h"
#include "game/network/voice_chat_manager.h"
#include "system_log_fixture.h"

namespace {

using namespace system_log;

// A system of the tables that logs what is done to it; from the global
// heap, whatever the category heaps hold.
template <class Base>
class Recording : public Base {
public:
    Recording() { note(this, "new"); }
    ~Recording() override { note(this, "delete"); }
    void reset() override { note(this, "reset"); }
    void move() override { note(this, "move"); }
    static void* operator new(std::size_t size) noexcept { return ::operator new(size, std::nothrow); }
    static void operator delete(void* p) { ::operator delete(p); }
};

template <class Base>
class RecordingData : public Base {
public:
    RecordingData() { note(this, "new"); }
    ~RecordingData() override { note(this, "delete"); }
    void step() override { note(this, "step"); }
    static void* operator new(std::size_t size) noexcept { return ::operator new(size, std::nothrow); }
    static void operator delete(void* p) { ::operator delete(p); }
};

template <class Base>
class RecordingStart : public Recording<Base> {
public:
    void start() override { note(this, "start"); }
};

template <class Base>
class RecordingStartShutdown : public RecordingStart<Base> {
public:
    void shutdown() override { note(this, "shutdown"); }
};

class RecordingLumoTexture : public Recording<sLumoTextureManager> {
public:
    void startup() override { note(this, "startup"); }
};

KxObject* recordingHook(const nSystemFactory::Request& request, void*)
{
    const Maker makers[] = {
        make<RecordingData<cResidentData>>,
        make<RecordingData<cEpisodeData>>,
        make<RecordingData<cStageData>>,
        make<Recording<sAccountManager>>,
        make<Recording<sGuideManagerGUI>>,
        make<Recording<sGamePresence>>,
        make<Recording<sNetworkErrorManage>>,
        make<RecordingStartShutdown<sSessionManager>>,
        make<RecordingStartShutdown<sSessionManagerSub>>,
        make<RecordingStart<sVoiceChatManager>>,
        make<RecordingStartShutdown<sRankingManager>>,
        make<Recording<sLumoAccessManager>>,
        make<RecordingLumoTexture>,
        make<Recording<sRESTServerAccess>>,
        make<Recording<sDoorHitZone>>,
    };
    return makeFirst(request, makers);
}

class SystemTiers : public Fixture<recordingHook> {};

TEST_F(SystemTiers, ResidentHolderCreatesStepsAndDestroysInItsOrders)
{
    {
        sResidentSystems holder;
        EXPECT_EQ(sResidentSystems::mpInstance, &holder);
        EXPECT_EQ(mLog, (std::vector<std::string>{
                            "cResidentData new",       "sAccountManager new",      "sAccountManager reset",
                            "sGuideManagerGUI new",    "sGuideManagerGUI reset",   "sGamePresence new",
                            "sNetworkErrorManage new", "sSessionManager new",      "sSessionManager start",
                            "sSessionManagerSub new",  "sSessionManagerSub start", "sVoiceChatManager new",
                            "sVoiceChatManager start", "sRankingManager new",      "sRankingManager start",
                            "sLumoAccessManager new",  "sLumoTextureManager new",  "sLumoTextureManager startup",
                            "sRESTServerAccess new",   "sDoorHitZone new",         "sDoorHitZone reset",
                        }));
        mLog.clear();
        holder.move();
        EXPECT_EQ(mLog, (std::vector<std::string>{
                            "cResidentData step",
                            "sAccountManager move",
                            "sGuideManagerGUI move",
                            "sGamePresence move",
                            "sNetworkErrorManage move",
                            "sSessionManager move",
                            "sSessionManagerSub move",
                            "sVoiceChatManager move",
                            "sRankingManager move",
                            "sLumoAccessManager move",
                            "sLumoTextureManager move",
                            "sRESTServerAccess move",
                            "sDoorHitZone move",
                        }));
        mLog.clear();
    }
    EXPECT_EQ(sResidentSystems::mpInstance, nullptr);
    EXPECT_EQ(mLog, (std::vector<std::string>{
                        "sSessionManager shutdown",
                        "sSessionManagerSub shutdown",
                        "sRankingManager shutdown",
                        "sDoorHitZone delete",
                        "sRESTServerAccess delete",
                        "sLumoTextureManager delete",
                        "sLumoAccessManager delete",
                        "sRankingManager delete",
                        "sVoiceChatManager delete",
                        "sSessionManagerSub delete",
                        "sSessionManager delete",
                        "sNetworkErrorManage delete",
                        "sGamePresence delete",
                        "sGuideManagerGUI delete",
                        "sAccountManager delete",
                        "cResidentData delete",
                    }));
}

TEST_F(SystemTiers, EpisodeAndStageHoldersStepTheirData)
{
    {
        sEpisodeSystems episode;
        sStageSystems stage;
        EXPECT_EQ(sEpisodeSystems::mpInstance, &episode);
        EXPECT_EQ(sStageSystems::mpInstance, &stage);
        episode.move();
        stage.move();
    }
    EXPECT_EQ(sEpisodeSystems::mpInstance, nullptr);
    EXPECT_EQ(sStageSystems::mpInstance, nullptr);
    EXPECT_EQ(mLog, (std::vector<std::string>{"cEpisodeData new", "cStageData new", "cEpisodeData step",
                                              "cStageData step", "cStageData delete", "cEpisodeData delete"}));
}

// A second holder, an empty scoped pointer and a system that cannot be
// created stop the program with their texts.
TEST_F(SystemTiers, ProgramErrorsStopWithTheirTexts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            sResidentSystems first;
            sResidentSystems second;
        },
        "game\\\\game_systems\\\\sResidentSystems\\(63\\): sResidentSystemsインスタンスはすでに存在します。");
    EXPECT_DEATH(
        {
            sStageSystems first;
            sStageSystems second;
        },
        "sStageSystems\\(45\\): sStageSystemsインスタンスはすでに存在します。");
    EXPECT_DEATH(
        {
            tsl::unique_ptr<cStageData> empty;
            empty->step();
        },
        "lib\\\\tsl/unique_ptr\\(268\\): ptr_ != pointer\\(\\)");
    EXPECT_EXIT(
        {
            nSystemFactory::setCreateHook([](const nSystemFactory::Request&, void*) -> KxObject* { return nullptr; },
                                          nullptr);
            sEpisodeSystems episode;
        },
        testing::ExitedWithCode(1), "The system cEpisodeData could not be created.");
}

TEST(GameIdTables, LookupsAndTheirEnds)
{
    EXPECT_EQ(nGameIdTable::countA(), 7u);
    EXPECT_EQ(nGameIdTable::findA(0x149), 3);
    EXPECT_EQ(nGameIdTable::findA(0), -1);
    EXPECT_EQ(nGameIdTable::findA(0x148), -1);
    EXPECT_EQ(nGameIdTable::getA(6), 0x305u);
    // Positions past the entries, up to the 64 the callers may ask for.
    for (uint32_t index : {7u, 31u, 32u, 63u, 64u, 1000u})
        EXPECT_EQ(nGameIdTable::getA(index), 0u) << index;

    EXPECT_EQ(nGameIdTable::countB(), 27u);
    EXPECT_EQ(nGameIdTable::getB(0), 0x100u);
    EXPECT_EQ(nGameIdTable::getB(26), 0x4700u);
    for (uint32_t index : {27u, 63u, 64u, 500u})
        EXPECT_EQ(nGameIdTable::getB(index), 0xFFFFu) << index;
    EXPECT_EQ(nGameIdTable::findB(0x2200), 12);
    EXPECT_EQ(nGameIdTable::findB(0xFFFF), -1);
    EXPECT_EQ(nGameIdTable::findB(0), -1);

    const struct {
        uint32_t id;
        int32_t index;
    } h[] = {{261, 0}, {376, 43}, {320, 44}, {336, 66}, {0x70000 | 258, 63}, {266, -1}, {0, -1}};
    for (const auto& c : h)
        EXPECT_EQ(nGameIdTable::findH(c.id), c.index) << c.id;

    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(nGameIdTable::getJ(i), i);
    EXPECT_EQ(nGameIdTable::getJ(5), 9u);
    EXPECT_EQ(nGameIdTable::getJ(0xFFFFFFFF), 9u);
}

} // namespace
