#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/framework/resource_system.h"
#include "engine/render/scene_system.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/tex_writer.h"
#include "tests/platform/temp_folder.h"

// A renderer on the reference device and a resource system over a fresh
// data tree, for fonts whose page textures are written by the test.
class GUIFontFixture : public kx::test::RenderFixture {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mFolder.path().empty());
        mpSystem = new sResource(sResource::kDefaultRingSize);
        mpSystem->setRootDirectory(mFolder.path().c_str());
        mpSystem->setForceBackGround(false);
    }
    void TearDown() override { delete mpSystem; }

    // Page textures live below the native root.
    void writePage(const std::string& relative, uint32_t format)
    {
        kx::test::TexDesc desc;
        desc.width = desc.height = 64;
        desc.format = format;
        const std::vector<uint8_t> bytes = kx::test::writeTex(desc);
        const std::filesystem::path path = mFolder / ("nativePCVosk/" + relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    sScene scene;
    TempFolder mFolder;
    sResource* mpSystem = nullptr;
};
