#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/automation.h"

namespace platform::automation {

// A scripted client for tests: it answers the commands and options queued
// in it (Exit once the commands run out) and writes every call it receives
// to a log, one line each.
class FakeClient : public Client {
public:
    bool init(const char* optionText) override;
    uint32_t getNextCommand(std::string* benchmarkName) override;
    void addOption(const char* name, ValueType type, double minimum, double maximum, const char* enumName) override;
    void addOptionValue(const char* name, const Value& value) override;
    bool getNextOptionValue(std::string* name, Value* value) override;
    void addBenchmark(const char* name) override;
    void benchmarkStart() override;
    void benchmarkAddFrame(double time) override;
    void benchmarkAddResult(const char* name, ValueType type, double value) override;
    void benchmarkEnd() override;
    void sendErrorSignal(const char* text) override;

    // What init answers.
    bool mbInitResult = true;
    std::string mOptionText;
    std::deque<std::pair<uint32_t, std::string>> mCommands;
    std::deque<std::pair<std::string, Value>> mOptionsToSet;
    std::vector<std::string> mLog;
    // Every benchmarkAddFrame time, in order.
    std::vector<double> mFrameTimes;
};

} // namespace platform::automation
