#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/framework/unit.h"
#include "engine/framework/unit_system.h"
#include "tests/engine/framework/manual_clock.h"

// A unit that writes its calls into a shared log ("name:init" and so on)
// and counts its deletion.
class LogUnit : public cUnit {
public:
    LogUnit(std::vector<std::string>* log, const char* name, std::atomic<int>* deleted = nullptr)
        : mpLog(log), mName(name), mpDeleted(deleted)
    {}
    ~LogUnit() override
    {
        if (mpDeleted)
            ++*mpDeleted;
    }
    void init() override { record("init"); }
    void move() override { record("move"); }
    void postMove() override { record("post"); }
    void lateUpdate() override { record("late"); }

    void record(const char* what)
    {
        if (mpLog)
            mpLog->push_back(mName + ":" + what);
    }

    std::vector<std::string>* mpLog;
    std::string mName;
    std::atomic<int>* mpDeleted;
};

// A main system on a manual clock and a unit system; frame runs the frame
// timer and the three passes in the game's order.
class UnitSystemFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = new sMain;
        main->setClock(clock);
        main->resetTimer();
        main->setFrameWait(false);
        units = new sUnit(49, 64);
    }
    void TearDown() override
    {
        delete units;
        delete main;
    }
    // A deletion counter that outlives the test body: units still alive at
    // its end are deleted with the unit system in TearDown.
    std::atomic<int>& newCounter() { return counters.emplace_back(0); }
    void frame()
    {
        clock.advanceUs(16667);
        main->move();
        units->move();
        units->moveAllVariant();
        units->moveAllWithPost();
    }

    ManualClock clock;
    sMain* main = nullptr;
    sUnit* units = nullptr;
    std::deque<std::atomic<int>> counters;
};
