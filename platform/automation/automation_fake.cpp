#include "platform/automation/automation_fake.h"

#include <cstdio>

namespace platform::automation {

namespace {

std::string format(const char* pattern, const char* name, double a, double b)
{
    char line[256];
    std::snprintf(line, sizeof line, pattern, name ? name : "", a, b);
    return line;
}

} // namespace

bool FakeClient::init(const char* optionText)
{
    mOptionText = optionText ? optionText : "";
    mLog.push_back("init " + mOptionText);
    return mbInitResult;
}

uint32_t FakeClient::getNextCommand(std::string* benchmarkName)
{
    if (mCommands.empty())
        return uint32_t(Command::Exit);
    auto [code, name] = mCommands.front();
    mCommands.pop_front();
    if (benchmarkName)
        *benchmarkName = name;
    return code;
}

void FakeClient::addOption(const char* name, ValueType type, double minimum, double maximum, const char* enumName)
{
    switch (type) {
        case ValueType::Enum:
            mLog.push_back(std::string("option ") + name + " enum " + (enumName ? enumName : ""));
            break;
        case ValueType::Bool:
            mLog.push_back(std::string("option ") + name + " bool");
            break;
        default:
            mLog.push_back(format(type == ValueType::Real ? "option %s real %g %g" : "option %s int %g %g", name,
                                  minimum, maximum));
            break;
    }
}

void FakeClient::addOptionValue(const char* name, const Value& value)
{
    switch (value.type) {
        case ValueType::Enum:
            mLog.push_back(std::string("value ") + name + " enum " + value.text);
            break;
        case ValueType::Real:
            mLog.push_back(format("value %s real %g", name, value.realValue, 0));
            break;
        default:
            mLog.push_back(format(value.type == ValueType::Bool ? "value %s bool %g" : "value %s int %g", name,
                                  value.intValue, 0));
            break;
    }
}

bool FakeClient::getNextOptionValue(std::string* name, Value* value)
{
    if (mOptionsToSet.empty())
        return false;
    *name = mOptionsToSet.front().first;
    *value = mOptionsToSet.front().second;
    mOptionsToSet.pop_front();
    return true;
}

void FakeClient::addBenchmark(const char* name)
{
    mLog.push_back(std::string("benchmark ") + name);
}

void FakeClient::benchmarkStart()
{
    mLog.push_back("start");
}

void FakeClient::benchmarkAddFrame(double time)
{
    mFrameTimes.push_back(time);
}

void FakeClient::benchmarkAddResult(const char* name, ValueType type, double value)
{
    mLog.push_back(format(type == ValueType::Real ? "result %s real %g" : "result %s %g", name, value, 0));
}

void FakeClient::benchmarkEnd()
{
    mLog.push_back("end");
}

void FakeClient::sendErrorSignal(const char* text)
{
    mLog.push_back(std::string("error ") + (text ? text : ""));
}

} // namespace platform::automation
