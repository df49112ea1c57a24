#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/screen_map.h"
#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/rtex_writer.h"
#include "tests/platform/temp_folder.h"

namespace {

// A renderer and a resource system over a data tree holding the temporary
// scene texture.
class ScreenMap : public kx::test::RenderFixture {
protected:
    ScreenMap()
    {
        const std::vector<uint8_t> bytes = kx::test::writeRtex(kx::test::RtexDesc());
        const std::filesystem::path path = mFolder / "nativePCVosk/system/filter/QfTempSceneTexture.rtex";
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        mResources = std::make_unique<sResource>(sResource::kDefaultRingSize);
        mResources->setRootDirectory(mFolder.path().c_str());
        mResources->setForceBackGround(false);
    }
    ~ScreenMap() override { mResources.reset(); }

    TempFolder mFolder;
    std::unique_ptr<sResource> mResources;
};

TEST_F(ScreenMap, HoldsTheTemporarySceneTextureWhileItLives)
{
    rRenderTargetTexture* texture = nullptr;
    int32_t held = 0;
    {
        uScreenMap unit;
        texture = unit.getScreenMap();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getStatus() & cResource::STATE_LOADED, uint32_t(cResource::STATE_LOADED));
        EXPECT_EQ(texture->getTexture()->getWidth(), 64u);
        EXPECT_EQ(unit.getDrawMode(), 1u);
        held = texture->getRefCount();
        // Another holder keeps it past the unit.
        texture->addRef();
        KxPropertyList list;
        unit.registerProperties(&list);
        for (const char* name : {"mPass", "mPriority", "mpScreenMap"})
            EXPECT_NE(list.find(name), nullptr) << name;
    }
    EXPECT_EQ(texture->getRefCount(), held) << "the unit let its reference go";
    texture->release();
}

} // namespace
