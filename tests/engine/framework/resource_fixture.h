#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/framework/resource_system.h"
#include "platform/thread.h"
#include "tests/engine/framework/archive_writer.h"
#include "tests/platform/temp_folder.h"

// A resource system over a fresh data tree in a temporary folder.
class ResourceFixture : public ::testing::Test {
protected:
    explicit ResourceFixture(uint32_t ringSize = sResource::kDefaultRingSize) : mRingSize(ringSize) {}

    void SetUp() override
    {
        ASSERT_FALSE(mFolder.path().empty());
        mpSystem = new sResource(mRingSize);
        mpSystem->setRootDirectory(mFolder.path().c_str());
        mpSystem->setForceBackGround(false);
    }

    void TearDown() override
    {
        delete mpSystem;
        mpSystem = nullptr;
    }

    // Writes a file below the resource root (relative path with slashes).
    void writeResource(const std::string& relative, const std::string& bytes)
    {
        writeBytes(mFolder / ("resource/" + relative), bytes);
    }

    // Writes a file below the native root.
    void writeNative(const std::string& relative, const std::string& bytes)
    {
        writeBytes(mFolder / ("nativePCVosk/" + relative), bytes);
    }

    cResource* get(const KxDTI& type, const char* path, uint32_t flags)
    {
        return mpSystem->getResource(&type, path, flags);
    }

    // Waits (bounded) until the loading thread has nothing left.
    bool waitIdle()
    {
        for (int i = 0; i < 10000 && mpSystem->isLoading(); ++i)
            platform::Thread::sleep(1);
        return !mpSystem->isLoading();
    }

    TempFolder mFolder;
    sResource* mpSystem = nullptr;
    uint32_t mRingSize;
};
