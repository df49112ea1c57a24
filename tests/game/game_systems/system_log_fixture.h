#pragma once
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "game/game_systems/system_factory.h"

// Game systems made through the system factory's creation hook as test
// subclasses that write what is done to them into one log.
namespace system_log {

inline std::vector<std::string>* gLog = nullptr;

inline void note(const KxObject* object, const char* what)
{
    if (gLog)
        gLog->push_back(std::string(object->getDTI()->getName()) + " " + what);
}

// A new T when the request is for T's base, else null.
template <class T>
KxObject* make(const nSystemFactory::Request& request)
{
    return &request.record() == &T::DTI() ? new T : nullptr;
}

using Maker = KxObject* (*)(const nSystemFactory::Request&);

// What the first maker that knows the request makes; null when none does.
inline KxObject* makeFirst(const nSystemFactory::Request& request, std::span<const Maker> makers)
{
    for (Maker maker : makers) {
        if (KxObject* object = maker(request))
            return object;
    }
    return nullptr;
}

// Systems are made through Hook while a test runs, their notes in mLog.
template <nSystemFactory::CreateHook Hook>
class Fixture : public testing::Test {
protected:
    void SetUp() override
    {
        gLog = &mLog;
        nSystemFactory::setCreateHook(Hook, nullptr);
    }
    void TearDown() override
    {
        nSystemFactory::setCreateHook(nullptr, nullptr);
        gLog = nullptr;
    }
    std::vector<std::string> mLog;
};

} // namespace system_log
