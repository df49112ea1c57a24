#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/base/string.h"
#include "engine/framework/system.h"
#include "platform/automation/automation.h"

// Runs timed benchmarks: a benchmark is an area that is started, left to
// settle and measured over a number of frames at full speed; its average
// frame rate is kept in its record and reported. Started from the tool
// menu, or by a benchmark-automation client when the program is started
// with "-openautomate", which may also list and set the configuration
// items. Main thread only; one instance, reached through mpInstance.
class sBenchmark : public cSystem {
    KX_DTI_DECLARE(sBenchmark)

public:
    static constexpr uint32_t kMaxBenchmarks = 256;
    // Paused frames between the area's start and the measurement.
    static constexpr uint32_t kSettleFrames = 21;
    // The highest frame rate while measuring.
    static constexpr float kMeasureMaxFps = 10000.0f;

    enum State : uint32_t {
        STATE_AUTOMATION = 0,
        STATE_IDLE = 1,
        STATE_START = 2,
        STATE_WAIT = 3,
        STATE_SETTLE = 4,
        STATE_MEASURE = 5,
        STATE_FINISH = 6,
    };

    // One benchmark: the area it starts (set by code, not a property), its
    // name, its length in frames at the nominal rate and its results.
    class BenchmarkInfo : public KxObject {
        KX_DTI_DECLARE(BenchmarkInfo)

    public:
        void registerProperties(KxPropertyList* list) override;

        const KxDTI* mpAreaClass = nullptr;
        KxString mName;
        uint32_t mMeasureFrame = 0;
        float mAvgFPS = 0.0f;
        float mPrevAvgFPS = 0.0f;
    };

    // With the process's command line and the platform's client.
    sBenchmark();
    // With the given command line and client (tests). With "-openautomate"
    // in the command line the client is initialised with the option text
    // and drives the program; a client that cannot be initialised is a
    // fatal error with the option text as its message.
    sBenchmark(const char* commandLine, std::unique_ptr<platform::automation::Client> client);
    ~sBenchmark() override;

    void registerProperties(KxPropertyList* list) override;
    void move() override;
    // "All", then one action per defined benchmark; nothing without any.
    void createMenuProperty(KxPropertyList* menu) override;

    // Requests the info's area; false without an area system or when the
    // info names no area class.
    virtual bool startBenchmarkArea(BenchmarkInfo& info);
    // Whether a live area of the info's class (or one derived) has started.
    virtual bool isBenchmarkAreaReady(BenchmarkInfo& info);

    // False while the automation client drives the program, and an idle
    // system then goes back to the client's command loop.
    bool canClose();
    // Starts one benchmark, or all from the first for a negative index.
    void startBenchmark(int32_t index);

    // The text after "-openautomate" (case-sensitive), past blanks and
    // double quotes, up to the next double quote; false without the switch.
    static bool findOptionText(const char* commandLine, KxString* out);

    BenchmarkInfo& getInfo(uint32_t index) { return mInfo[index < kMaxBenchmarks ? index : 0]; }
    uint32_t getBenchmarkNum() const { return mBenchmarkNum; }
    void setBenchmarkNum(uint32_t count) { mBenchmarkNum = count < kMaxBenchmarks ? count : kMaxBenchmarks; }
    uint32_t getBenchmarkIndex() const { return mBenchmarkIndex; }
    bool getBenchmarkAll() const { return mBenchmarkAll; }
    bool getOAEnable() const { return mOAEnable; }
    uint32_t getState() const { return mBenchmarkState; }
    float getFrameTime() const { return mFrameTime; }
    uint32_t getFrameCount() const { return mFrameCount; }

    static sBenchmark* mpInstance;

private:
    void runAutomationCommands();
    void listAllOptions();
    void listCurrentOptions();
    void setOptions();
    void finish();
    KxObject* getInfoObject(uint32_t index);
    void startAt(uint32_t index) { startBenchmark(int32_t(index)); }
    void startAll(uint32_t) { startBenchmark(-1); }

    BenchmarkInfo mInfo[kMaxBenchmarks];
    uint32_t mBenchmarkNum = 0;
    uint32_t mBenchmarkIndex = 0;
    bool mBenchmarkAll = false;
    bool mOAEnable = false;
    uint32_t mBenchmarkState = STATE_IDLE;
    float mFrameTime = 0.0f;
    uint32_t mMaxFrameTime = 0;
    uint32_t mFrameCount = 0;
    bool mSavedFrameWait = false;
    float mSavedMaxFps = 0.0f;
    std::unique_ptr<platform::automation::Client> mpClient;
    bool mbClientReady = false;
};
