#include <gtest/gtest.h>

#include "engine/framework/area.h"
#include "engine/render/shader_system.h"

namespace {

TEST(Shader2, PlatformNamesAndTheAreasFolder)
{
    // Without a shader system areas take the name of the platform without
    // a render system.
    EXPECT_STREQ(cArea::getShaderPlatformName(), "DX9");
    sShader2 shaders;
    const struct {
        int32_t platform;
        const char* name;
    } cases[] = {{0, "DX9"},  {2, "DX9"},  {3, "DX10"},       {4, "DX101"},      {5, "DX11"},
                 {6, "X360"}, {7, "PS3"},  {8, "Undefined"},  {9, "VITA"},       {10, "CAFE"},
                 {11, "PS4"}, {12, "XB1"}, {13, "Undefined"}, {-2, "Undefined"}, {-1, "DX9"}};
    for (const auto& c : cases)
        EXPECT_STREQ(shaders.getPlatformName(c.platform), c.name) << c.platform;
    EXPECT_EQ(shaders.getPlatform(), 2u);
    EXPECT_STREQ(cArea::getShaderPlatformName(), "DX9");
}

TEST(Shader2, AreasFollowTheShaderSystemsPlatform)
{
    class Dx11Shaders : public sShader2 {
    public:
        uint32_t getPlatform() override { return 5; }
    };
    {
        Dx11Shaders shaders;
        EXPECT_STREQ(cArea::getShaderPlatformName(), "DX11");
    }
    EXPECT_STREQ(cArea::getShaderPlatformName(), "DX9");
}

} // namespace
