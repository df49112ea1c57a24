#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/sound/sound_curve_set.h"
#include "tests/engine/sound/se_start_fixture.h"
#include "tests/engine/sound/sound_curve_set_builder.h"

namespace {

using R = rSoundRequest::Request;

// What the start callbacks saw and changed.
struct Seen {
    sSound* sound = nullptr;
    void* holder = nullptr;
    int calls = 0;
    int startCalls = 0;
};

void onStart(void* holder, uintptr_t arg)
{
    auto& seen = *reinterpret_cast<Seen*>(arg);
    ++seen.calls;
    seen.holder = holder;
    sSound& s = *seen.sound;
    // Still before the start: these take.
    s.setStartDelay(holder, 300);
    s.setOutputBus(holder, 2);
    s.setReverbBus(holder, 1);
    s.setReverbGroup(holder, 0xF);
    s.setUserValue(holder, 1, 42);
    s.setUserValue(holder, 2, 99); // out of range
}

void onAnyStart(void*, uintptr_t arg)
{
    ++reinterpret_cast<Seen*>(arg)->startCalls;
}

TEST_F(SeStart, HolderAccessorsChangeTheSoundBeforeItsStartOnly)
{
    load({startRequest(0)}, {tone()});
    Seen seen;
    seen.sound = &sound();
    sound().setStartCallback(&onAnyStart, reinterpret_cast<uintptr_t>(&seen));
    sound().requestSe2D(mpTable, 0, 1, &onStart, reinterpret_cast<uintptr_t>(&seen));
    step(1);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.startCalls, 1);
    void* holder = seen.holder;
    cSoundHandle* h = sSound::fromHolder(holder);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->mStartDelayMs, 300u);
    EXPECT_EQ(h->mOutputBus, 2);
    EXPECT_EQ(h->mReverbBus, 1);
    EXPECT_EQ(h->mReverbGroup, 7u);
    EXPECT_EQ(sound().getUserValue(holder, 1), 42);
    EXPECT_EQ(sound().getUserValue(holder, 2), 0);
    EXPECT_TRUE(sound().isSeHandle(holder));
    EXPECT_FALSE(sound().isStreamHandle(holder));
    EXPECT_FALSE(sound().isLooping(holder)); // a tone has no source
    // Started now: the settings of the start stay.
    sound().setOutputBus(holder, 3);
    sound().setStartDelay(holder, 5);
    EXPECT_EQ(h->mOutputBus, 2);
    EXPECT_EQ(h->mStartDelayMs, 300u);

    struct Case {
        const char* name;
        int32_t listener;
        uint32_t channel;
        uint32_t mask;    // handle's listener mask
        uint32_t changed; // listeners whose gain changed
    };
    const Case cases[] = {
        {"one listener", 2, 0, 0, 0b0100}, {"every heard listener", -1, 0, 0b1010, 0b1010},
        {"system mask", -1, 3, 0, 0b0001}, {"listener 4", 4, 0, 0, 0},
        {"channel 8", 0, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& row : h->mListenerChannelGain) {
            std::fill(std::begin(row), std::end(row), 1.0f);
        }
        h->mListenerMask = c.mask;
        sound().setListenerChannelGain(holder, -6.0f, c.channel, c.listener, true);
        for (uint32_t k = 0; k < 4; ++k) {
            const float want = (c.changed >> k) & 1 ? std::pow(10.0f, -0.3f) : 1.0f;
            EXPECT_FLOAT_EQ(h->mListenerChannelGain[k][c.channel < 8 ? c.channel : 0], want) << k;
        }
    }
    sound().setListenerGain(holder, 0.5f, 1, false);
    EXPECT_EQ(h->mListenerChannelGain[1][0], 0.5f);

    sound().stopByHandle(holder);
    EXPECT_TRUE(playing().empty());
}

TEST_F(SeStart, ShiftOriginMovesOnlySoundsAtWorldPositions)
{
    load({startRequest(0)}, {tone()});
    sound().requestSe(mpTable, 0, 1, KxVector3(1, 2, 3));
    sound().requestSe2D(mpTable, 0, 2);
    step(1);
    ASSERT_EQ(playing().size(), 2u);
    sound().shiftOrigin(KxVector3(10, 0, -1), KxVector3());
    for (uint32_t i : playing()) {
        const KxVector3 p = handle(i).mPosition;
        if (handle(i).owner == 1) {
            EXPECT_EQ(p.x, 11.0f);
            EXPECT_EQ(p.z, 2.0f);
        } else {
            EXPECT_EQ(p.x, 0.0f);
        }
    }
}

TEST_F(SeStart, PropertiesSetListenersCurvesAndStopEverything)
{
    KxPropertyList list;
    sound().registerProperties(&list);
    auto property = [&](const char* name) {
        KxProperty* entry = list.find(name);
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    };
    KxMatrix44 m;
    m.m[3][0] = 5.0f;
    property("ListeningMatrix[2]")->setMatrix44(m);
    EXPECT_EQ(sound().getListenerMatrix(2).m[3][0], 5.0f);
    EXPECT_EQ(property("ListeningMatrix[2]")->getMatrix44().m[3][0], 5.0f);
    EXPECT_EQ(sound().getListenerInverse(2).m[3][0], -5.0f);

    auto* set = new rSoundCurveSet;
    ASSERT_TRUE(loadBytes(*set, buildCurveSet({{0, -1, -1}}, {{100.0f, 1.0f, 0.0f, {}}}).bytes()));
    property("mpCurveSet")->setData(set);
    EXPECT_EQ(sound().getCurveSet(), set);
    EXPECT_EQ(set->getRefCount(), 2);
    property("mpCurveSet")->setData(mpTable ? static_cast<KxObject*>(mpTable) : nullptr); // not a curve set
    EXPECT_EQ(sound().getCurveSet(), nullptr);
    EXPECT_EQ(set->getRefCount(), 1);
    set->release();

    load({startRequest(0)}, {tone()});
    sound().requestSe2D(mpTable, 0, 1);
    sound().requestSe2D(mpTable, 0, 2);
    step(1);
    ASSERT_EQ(playing().size(), 2u);
    property("SE All Stop")->callEvent();
    EXPECT_TRUE(playing().empty());
}

} // namespace
