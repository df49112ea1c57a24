#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/framework/resource_system.h"
#include "engine/gui/gui_font.h"
#include "engine/render/scene_system.h"
#include "tests/fixtures/gfd_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/tex_writer.h"
#include "tests/platform/temp_folder.h"

namespace kx::test {

// A 20-pixel font (ascent 16, descent 4): printable ASCII but '~' as 7 x 8
// glyphs advancing 8, a blank space advancing 5 and U+3042 advancing 9, all
// on one page.
inline std::vector<uint8_t> guiFixtureFont()
{
    GfdDesc d;
    d.name = "ui\\fnt";
    d.pageNum = 1;
    d.glyphs.push_back(gfdGlyph(' ', 0, 0, 0, 0, 0, 5, 0, 0, rGUIFont::GLYPH_BLANK));
    for (uint32_t c = 33; c < 126; ++c)
        d.glyphs.push_back(gfdGlyph(c, 0, (c % 8) * 8, (c / 8) % 8 * 8, 7, 8, 8));
    d.glyphs.push_back(gfdGlyph(0x3042, 0, 0, 56, 8, 8, 9));
    return writeGfd(d);
}

} // namespace kx::test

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
