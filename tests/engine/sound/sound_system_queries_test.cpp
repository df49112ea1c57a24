#include <gtest/gtest.h>

#include <vector>

#include "engine/sound/sound_stream_request.h"
#include "engine/sound/sound_voice.h"
#include "tests/engine/sound/se_start_fixture.h"

namespace {

using R = rSoundRequest::Request;

void collectHolder(void* holder, uintptr_t argument)
{
    reinterpret_cast<std::vector<cSoundHandle*>*>(argument)->push_back(sSound::fromHolder(holder));
}

} // namespace

// Matching by (resource, number, owner) with wildcards; the all-wildcard
// query answers 0 even while sounds play, and a stopping handle is not live
// for a find but is still visited.
TEST_F(SeStart, FindAndVisitMatchingHandles)
{
    load({startRequest(0), startRequest(1)}, {tone(), tone()});
    sound().requestSe2D(mpTable, 0, 7, nullptr, 0);
    sound().requestSe2D(mpTable, 1, 7, nullptr, 0);
    sound().requestSe2D(mpTable, 1, 8, nullptr, 0);
    step(1);
    ASSERT_EQ(playing().size(), 3u);
    rSoundRequest other;
    struct Case {
        const cResource* resource;
        int32_t number;
        intptr_t owner;
        bool found;
    };
    const Case cases[] = {
        {nullptr, -1, -1, false}, {mpTable, -1, -1, true}, {nullptr, 1, -1, true},  {nullptr, -1, 8, true},
        {mpTable, 0, 8, false},   {&other, -1, -1, false}, {nullptr, 2, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sound().findSeHandle(c.resource, c.number, c.owner), c.found ? cSoundHandle::PLAYING : 0u)
            << c.number << " " << c.owner;
    }
    EXPECT_EQ(sound().findStreamHandle(mpTable, -1, -1), 0u);

    std::vector<cSoundHandle*> seen;
    sound().forEachSeHandle(nullptr, 1, -1, collectHolder, reinterpret_cast<uintptr_t>(&seen));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]->owner, 7);
    EXPECT_EQ(seen[1]->owner, 8);

    // A stop committed but not yet run: not found, still visited.
    sound().getSeHandle(playing()[0]).command = cSoundHandle::STOP;
    EXPECT_EQ(sound().findSeHandle(nullptr, 0, -1), 0u);
    seen.clear();
    sound().forEachSeHandle(nullptr, 0, -1, collectHolder, reinterpret_cast<uintptr_t>(&seen));
    EXPECT_EQ(seen.size(), 1u);
}

// The holder accessors and the request's user fields through a started
// handle.
TEST_F(SeStart, HolderAccessorsAndRequestFields)
{
    TestSeRequest request = startRequest(0);
    request.u32(R::USER, 0x0000A000);
    request.u8(R::USER + 4, 200);
    request.u16(R::OUTPUT_BUS, 2);
    load({request}, {tone()});
    sound().requestSe2D(mpTable, 0, 3, nullptr, 0);
    step(1);
    ASSERT_EQ(playing().size(), 1u);
    cSoundSeHandle& h = handle(playing()[0]);
    cSoundHandle* word = &h;
    void* holder = &word;
    EXPECT_EQ(sSound::getHandle(holder), &h);
    EXPECT_EQ(sSound::getHandleRequestNo(holder), 0);
    EXPECT_EQ(sSound::getHandleOwner(holder), 3);
    EXPECT_EQ(sSound::getHandleResource(holder), mpTable);
    EXPECT_EQ(sSound::getHandleChannels(holder), h.mChannelCount);
    EXPECT_EQ(sSound::getHandleCategory(holder), h.mCategory);
    EXPECT_EQ(sSound::getHandleOutputBus(holder), 2);
    EXPECT_NE(sSound::getHandleBank(holder), nullptr);
    EXPECT_EQ(sSound::getHandleReleaseBits(holder), 0u);
    EXPECT_FALSE(sSound::hasSpeakerSet(holder));
    EXPECT_EQ(sSound::getHandleFollowedModel(holder), nullptr);
    h.mPosition = KxVector3(1.0f, 2.0f, 3.0f);
    const KxVector4 p = sSound::getHandlePosition(holder);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.z, 3.0f);
    EXPECT_EQ(p.w, 0.0f);

    EXPECT_EQ(sSound::getSeRequestField(mpTable, 0, 3), 0xA) << "bits 12-15 of the user word";
    EXPECT_EQ(sSound::getSeRequestField(mpTable, 0, 8), 200);
    EXPECT_EQ(sSound::getSeRequestField(mpTable, 0, 16), 0);
    EXPECT_EQ(sSound::getSeRequestField(mpTable, 9, 3), 0);
    EXPECT_EQ(sSound::getSeRequestField(nullptr, 0, 3), 0);
    EXPECT_EQ(sound().getHandleRequestField(holder, 3), 0xA);
    EXPECT_EQ(sound().getHandleRequestField(holder, 16), 0);
    EXPECT_EQ(sound().getHandleRequestField(nullptr, 3), 0);

    // A tone has no source to loop; missing links answer false.
    EXPECT_FALSE(sSound::isRequestLooped(mpTable, 0));
    EXPECT_FALSE(sSound::isRequestLooped(mpTable, 5));
    EXPECT_FALSE(sSound::isRequestLooped(nullptr, 0));

    const uint32_t none = 0;
    EXPECT_EQ(sSound::getHandleOwner(nullptr), -1);
    EXPECT_EQ(sSound::getHandleReleaseBits(nullptr), none);
}

// The newest matching stream by serial: its progress and volume; none
// gives 0 (linear) or -96 dB. Without a voice a stream is not measured.
TEST_F(SeStart, NewestStreamValues)
{
    load({startRequest(0)}, {tone()});
    EXPECT_EQ(sound().getStreamVolume(mpTable, -1, -1, false), 0.0f);
    EXPECT_EQ(sound().getStreamVolume(mpTable, -1, -1, true), -96.0f);
    EXPECT_EQ(sound().getStreamProgress(mpTable, -1, -1), 0u);
    EXPECT_EQ(sound().getNewestStreamHandle(nullptr, -1, -1), nullptr);
    struct Stream {
        int32_t serial;
        float volume;
        uint64_t played;
    };
    const Stream streams[] = {{4, 0.25f, 100}, {9, 0.5f, 200}, {6, 1.0f, 300}};
    for (uint32_t i = 0; i < 3; ++i) {
        cSoundStreamHandle& s = sound().getStreamHandle(i);
        s.state = cSoundHandle::PLAYING;
        s.resource = mpTable;
        s.requestNo = 2;
        s.owner = 1;
        s.mSerial = streams[i].serial;
        s.mVolume = streams[i].volume;
        s.mPlayedSamples = streams[i].played;
    }
    EXPECT_EQ(sound().getNewestStreamHandle(mpTable, 2, -1), &sound().getStreamHandle(1));
    EXPECT_EQ(sound().getStreamProgress(nullptr, 2, 1), 200u);
    EXPECT_EQ(sound().getStreamVolume(nullptr, -1, 1, false), 0.5f);
    EXPECT_NEAR(sound().getStreamVolume(nullptr, -1, 1, true), -6.0206f, 1e-4f);
    EXPECT_EQ(sound().getStreamVolume(nullptr, -1, 2, true), -96.0f);
    EXPECT_EQ(sound().isStreamAudible(mpTable, -1, -1), -1);
    for (uint32_t i = 0; i < 3; ++i) {
        sound().getStreamHandle(i).reset();
    }
}

TEST_F(SeStart, PlayersByKind)
{
    EXPECT_NE(sound().getPlayer(0, 127), nullptr);
    EXPECT_EQ(sound().getPlayer(0, 128), nullptr);
    EXPECT_EQ(sound().getPlayer(1, 0), static_cast<cSoundVoice*>(sound().getStreamVoice(0)));
    EXPECT_EQ(sound().getPlayer(1, 8), nullptr);
    EXPECT_EQ(sound().getPlayer(2, 0), static_cast<cSoundVoice*>(sound().getPcmVoice()));
    EXPECT_EQ(sound().getPlayer(2, 1), nullptr);
    EXPECT_EQ(sound().getPlayer(3, 0), nullptr);
}
