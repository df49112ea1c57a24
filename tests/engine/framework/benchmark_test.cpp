#include "engine/framework/benchmark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/framework/app.h"
#include "engine/framework/app_item.h"
#include "engine/framework/area_system.h"
#include "engine/framework/main_system.h"
#include "platform/automation/automation_fake.h"
#include "platform/clock.h"

namespace {

// The benchmark's area and one derived from it; both start at once.
class aBenchTestArea : public cArea {
    KX_DTI_DECLARE(aBenchTestArea)
};
class aBenchTestAreaPlus : public aBenchTestArea {
    KX_DTI_DECLARE(aBenchTestAreaPlus)
};

} // namespace

KX_DTI_DEFINE(aBenchTestArea, cArea, 0, 0)
KX_DTI_DEFINE(aBenchTestAreaPlus, aBenchTestArea, 0, 0)

namespace {

using platform::automation::FakeClient;
using platform::automation::Value;
using platform::automation::ValueType;

// A clock of 1.2e9 ticks a second, so that 1/120 s is a whole number of
// ticks; it moves when told, when slept on, and by one tick at every
// reading (so that the frame timer's busy waits end).
class TickClock : public platform::Clock {
public:
    static constexpr int64_t kFrequency = 1200000000;
    int64_t counter() override { return ++mNow; }
    int64_t frequency() override { return kFrequency; }
    void sleep(uint32_t ms) override { mNow += ms * (kFrequency / 1000); }
    int64_t mNow = 10 * kFrequency;
};

// Settings a configuration item reads and writes.
struct Settings : KxObject {
    bool mVsync = true;
    int32_t mTextureDetail = 1;
    int32_t mAntiAlias = 2;
    float mGamma = 1.0f;
    int32_t mShadow = 7; // no row names it
    bool mSound = true;
};

const sApp::EnumValue kDetail[] = {{"HIGH", 0}, {"MEDIUM", 1}, {"LOW", 2}, {nullptr, 0}};

// A main system on the tick clock, the area system, the application's
// items and a benchmark driven by a scripted client.
class Benchmark : public testing::Test {
protected:
    void SetUp() override
    {
        // The main system first: made before the application, it registers
        // no item of its own.
        main = std::make_unique<sMain>();
        main->setClock(clock);
        main->resetTimer();
        app = std::make_unique<sApp>("test --headless");
        using P = KxProperty;
        app->addSwitchItem(sApp::GROUP_GRAPHICS, P::member<P::TYPE_BOOL>(&settings, "VSYNC", settings.mVsync), nullptr);
        app->addEnumItem(sApp::GROUP_GRAPHICS,
                         P::member<P::TYPE_S32>(&settings, "TextureDetail", settings.mTextureDetail), kDetail, nullptr,
                         nullptr);
        app->addIntItem(sApp::GROUP_DISPLAY, P::member<P::TYPE_S32>(&settings, "AntiAlias", settings.mAntiAlias), 0, 8,
                        nullptr);
        app->addRealItem(sApp::GROUP_DISPLAY, P::member<P::TYPE_F32>(&settings, "Gamma", settings.mGamma), 0.5f, 2.0f,
                         nullptr);
        app->addEnumItem(sApp::GROUP_CPU, P::member<P::TYPE_S32>(&settings, "Shadow", settings.mShadow), kDetail,
                         nullptr, nullptr);
        app->addSwitchItem(sApp::GROUP_SOUNDS, P::member<P::TYPE_BOOL>(&settings, "Sound", settings.mSound), nullptr);
        areas = std::make_unique<sArea>();
    }
    void TearDown() override
    {
        bench.reset();
        areas.reset();
        app.reset();
        main.reset();
    }

    void makeBenchmark(const char* commandLine)
    {
        auto owned = std::make_unique<FakeClient>();
        client = owned.get();
        client->mCommands = script;
        client->mOptionsToSet = options;
        bench = std::make_unique<sBenchmark>(commandLine, std::move(owned));
    }

    // One frame as the game runs it: the frame timer, the areas, the
    // benchmark; each frame takes 1/120 s.
    void frame()
    {
        clock.mNow += TickClock::kFrequency / 120;
        main->move();
        areas->move();
        bench->move();
    }

    TickClock clock;
    Settings settings;
    std::unique_ptr<sMain> main;
    std::unique_ptr<sApp> app;
    std::unique_ptr<sArea> areas;
    std::deque<std::pair<uint32_t, std::string>> script;
    std::deque<std::pair<std::string, Value>> options;
    FakeClient* client = nullptr;
    std::unique_ptr<sBenchmark> bench;
};

Value intValue(ValueType type, int32_t v)
{
    Value value;
    value.type = type;
    value.intValue = v;
    return value;
}

Value textValue(const char* text)
{
    Value value;
    value.type = ValueType::Enum;
    value.text = text;
    return value;
}

Value realValue(double v)
{
    Value value;
    value.type = ValueType::Real;
    value.realValue = v;
    return value;
}

TEST(BenchmarkOptionText, FollowsTheSwitchUpToTheNextQuote)
{
    struct Case {
        const char* line;
        bool found;
        const char* text;
    };
    const Case cases[] = {
        {"game -openautomate \"a b\" --frames 2", true, "a b"},
        {"game -openautomate opts", true, "opts"},
        {"game -openautomate   \"\"x\" y", true, "x"},
        {"game --x-openautomate=1 2", true, "=1 2"},
        {"game -openautomate", true, ""},
        {"game -OpenAutomate x", false, ""},
        {"game", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        KxString text;
        EXPECT_EQ(sBenchmark::findOptionText(c.line, &text), c.found) << (c.line ? c.line : "null");
        if (c.found) {
            EXPECT_STREQ(text.getText(), c.text) << c.line;
        }
    }
}

TEST(BenchmarkStart, ClientThatCannotStartEndsTheProgramWithTheOptionText)
{
    EXPECT_EXIT(
        {
            auto failing = std::make_unique<FakeClient>();
            failing->mbInitResult = false;
            sBenchmark bench("game -openautomate \"plug-in list\"", std::move(failing));
        },
        testing::ExitedWithCode(1), "plug-in list");
    // The platform's own client has no kit to reach.
    EXPECT_EXIT({ sBenchmark bench("game -openautomate x", platform::automation::createClient()); },
                testing::ExitedWithCode(1), "x");
}

TEST_F(Benchmark, WithoutTheSwitchTheSystemIsIdleAndLeavesTheClientAlone)
{
    makeBenchmark("game --headless");
    EXPECT_EQ(sBenchmark::mpInstance, bench.get());
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_IDLE);
    EXPECT_FALSE(bench->getOAEnable());
    EXPECT_TRUE(client->mLog.empty());
    EXPECT_TRUE(bench->canClose());
    EXPECT_TRUE(main->canClose());
    KxPropertyList menu;
    bench->createMenuProperty(&menu);
    EXPECT_EQ(menu.getCount(), 0u); // no benchmarks, no entries
    bench.reset();
    EXPECT_EQ(sBenchmark::mpInstance, nullptr);
}

TEST_F(Benchmark, AutomationListsAndSetsOptionsByType)
{
    script = {{2, ""}, {3, ""}, {4, ""}, {3, ""}, {5, ""}, {9, ""}, {1, ""}};
    options = {
        {"VSYNC", intValue(ValueType::Int, 1)},  // a switch given as an integer: ignored
        {"VSYNC", intValue(ValueType::Bool, 0)}, // turns it off
        {"vsync", intValue(ValueType::Bool, 1)}, // names are exact
        {"TextureDetail", textValue("low")},     // so are row names
        {"TextureDetail", textValue("LOW")},        {"AntiAlias", intValue(ValueType::Int, 99)}, // out of range
        {"AntiAlias", intValue(ValueType::Int, 4)}, {"Gamma", realValue(1.5)},
        {"Sound", intValue(ValueType::Bool, 0)}, // any group may be set
        {"Missing", intValue(ValueType::Int, 1)},
    };
    makeBenchmark("game -openautomate \"opt\"");
    bench->getInfo(0).mName = "Town";
    bench->getInfo(1).mName = "Sewer";
    bench->setBenchmarkNum(2);
    EXPECT_TRUE(bench->getOAEnable());
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_AUTOMATION);
    bench->move();
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_IDLE); // "run": the program runs on its own
    EXPECT_FALSE(main->isQuit());
    const std::vector<std::string> expected = {
        "init opt",
        // All options of the graphics and display groups.
        "option VSYNC bool",
        "option TextureDetail enum HIGH",
        "option TextureDetail enum MEDIUM",
        "option TextureDetail enum LOW",
        "option AntiAlias int 0 8",
        "option Gamma real 0.5 2",
        // Current values, the CPU group too; an enumeration no row names is left out.
        "value VSYNC bool 1",
        "value TextureDetail enum MEDIUM",
        "value AntiAlias int 2",
        "value Gamma real 1",
        "value VSYNC bool 0",
        "value TextureDetail enum LOW",
        "value AntiAlias int 4",
        "value Gamma real 1.5",
        "benchmark Town",
        "benchmark Sewer",
    };
    EXPECT_EQ(client->mLog, expected);
    EXPECT_FALSE(settings.mSound);
}

TEST_F(Benchmark, ExitCommandQuitsAndClosingReturnsToTheCommandLoop)
{
    makeBenchmark("game -openautomate x");
    EXPECT_FALSE(main->canClose()); // the client drives the program
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_AUTOMATION);
    client->mCommands = {{1, ""}};
    bench->move();
    ASSERT_EQ(bench->getState(), sBenchmark::STATE_IDLE);
    EXPECT_FALSE(bench->canClose());
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_AUTOMATION);
    bench->move(); // no command left: exit
    EXPECT_FALSE(bench->getOAEnable());
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_IDLE);
    EXPECT_TRUE(main->isQuit());
    EXPECT_TRUE(bench->canClose());
}

TEST_F(Benchmark, RunWithoutAnAreaClassFailsTheJump)
{
    script = {{6, "Anything"}};
    makeBenchmark("game -openautomate x");
    bench->move();
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_START);
    EXPECT_EQ(bench->getBenchmarkIndex(), 0u);
    EXPECT_TRUE(bench->getBenchmarkAll()); // no benchmark has that name
    bench->move();
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_IDLE);
    EXPECT_EQ(client->mLog.back(), "error Benchmark jump failed.");
}

TEST_F(Benchmark, MeasuresAtFullSpeedAndRestoresTheFrameTimer)
{
    script = {{6, "Sewer"}};
    makeBenchmark("game -openautomate x");
    bench->getInfo(0).mName = "Town";
    bench->getInfo(1).mName = "Sewer";
    bench->getInfo(1).mpAreaClass = &aBenchTestAreaPlus::DTI(); // found through its base
    bench->getInfo(1).mMeasureFrame = 600;
    bench->getInfo(1).mAvgFPS = 55.0f;
    bench->setBenchmarkNum(2);
    main->setFrameWait(true);
    main->setMaxFps(60.0f);

    frame(); // the command
    EXPECT_EQ(bench->getBenchmarkIndex(), 1u);
    EXPECT_FALSE(bench->getBenchmarkAll());
    frame(); // the area is requested
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_WAIT);
    EXPECT_EQ(bench->getInfo(1).mPrevAvgFPS, 55.0f);
    uint32_t frames = 0;
    while (bench->getState() == sBenchmark::STATE_WAIT && frames++ < 10)
        frame();
    ASSERT_EQ(bench->getState(), sBenchmark::STATE_SETTLE);
    EXPECT_FALSE(main->getFrameWait());
    EXPECT_EQ(main->getMaxFps(), sBenchmark::kMeasureMaxFps);
    // The settle frames: paused, then the client's benchmark starts.
    for (uint32_t i = 1; i < sBenchmark::kSettleFrames; ++i) {
        frame();
        EXPECT_TRUE(main->getPause()) << i;
        EXPECT_EQ(bench->getState(), sBenchmark::STATE_SETTLE) << i;
    }
    frame();
    EXPECT_FALSE(main->getPause());
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_MEASURE);
    EXPECT_EQ(client->mLog.back(), "start");

    // 600 frames at 60 per second of 1/120 s each: 1200 measured frames.
    frames = 0;
    while (bench->getState() == sBenchmark::STATE_MEASURE && frames < 5000) {
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, 1200u);
    EXPECT_NEAR(bench->getInfo(1).mAvgFPS, 120.0f, 1e-3);
    ASSERT_EQ(client->mFrameTimes.size(), 1200u);
    EXPECT_EQ(client->mFrameTimes.front(), 0.0);
    EXPECT_NEAR(client->mFrameTimes.back(), 599.5, 1e-3);

    frame(); // finish: the result goes to the client, the frame timer back
    EXPECT_EQ(client->mLog[client->mLog.size() - 2].substr(0, 21), "result AvgFPS real 12");
    EXPECT_EQ(client->mLog.back(), "end");
    EXPECT_TRUE(main->getFrameWait());
    EXPECT_EQ(main->getMaxFps(), 60.0f);
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_AUTOMATION);
}

TEST_F(Benchmark, MenuRunsOneOrAllInTurn)
{
    makeBenchmark("game");
    for (uint32_t i = 0; i < 2; ++i) {
        bench->getInfo(i).mName = i ? "Sewer" : "Town";
        bench->getInfo(i).mpAreaClass = &aBenchTestArea::DTI();
        bench->getInfo(i).mMeasureFrame = 3;
    }
    bench->setBenchmarkNum(2);
    KxPropertyList menu;
    bench->createMenuProperty(&menu);
    ASSERT_EQ(menu.getCount(), 3u);
    EXPECT_STREQ(menu.getAt(0)->mName, "All");
    EXPECT_STREQ(menu.getAt(2)->mName, "Sewer");
    menu.getAt(0)->callEvent();

    std::vector<uint32_t> measured; // the index of every measured frame
    for (int i = 0; i < 200 && (bench->getState() != sBenchmark::STATE_IDLE || measured.empty()); ++i) {
        frame();
        if (bench->getState() == sBenchmark::STATE_MEASURE || bench->getState() == sBenchmark::STATE_FINISH)
            measured.push_back(bench->getBenchmarkIndex());
    }
    EXPECT_EQ(bench->getState(), sBenchmark::STATE_IDLE);
    EXPECT_EQ(std::count(measured.begin(), measured.end(), 0u), std::count(measured.begin(), measured.end(), 1u));
    EXPECT_EQ(measured.back(), 1u);
    EXPECT_FLOAT_EQ(bench->getInfo(0).mAvgFPS, 120.0f);
    EXPECT_NEAR(bench->getInfo(1).mAvgFPS, 120.0f, 1e-3);
    EXPECT_TRUE(client->mLog.empty()); // no client without the switch
}

} // namespace
