#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/capture.h"
#include "engine/render/texture.h"
#include "engine/render/texture_view.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/env_guard.h"

namespace {

// Screen capture reading the primary scene's final image back from the
// reference device.
class RenderCapture : public kx::test::RenderFixture {
protected:
    RenderCapture() : RenderFixture(platform::gfx::ReferenceConfig(), 64, 32), mData("XDG_DATA_HOME", mFolder.path()) {}

    TempFolder mFolder;
    ScopedEnv mData;
};

TEST_F(RenderCapture, DefaultRunWritesTheFinalImage)
{
    render().createPrimaryScene();
    nDraw::Texture* image = render().getFinalImage();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->getRenderTargetView(0), nullptr);
    // The picture the scene would have drawn: one colour over the image.
    device().setRenderTarget(0, image->getRenderTargetView(0)->getSurface());
    device().clear({}, 1, 0xFF204060, 1.0f, 0);

    render().mMipLODBias = 0.25f;
    sCapture capture;
    capture.onStartCapture();
    ASSERT_TRUE(capture.isCapturing());
    EXPECT_EQ(capture.getOutputWidth(), image->getWidth());
    EXPECT_EQ(capture.getOutputHeight(), image->getHeight());
    EXPECT_FLOAT_EQ(render().mMipLODBias, -1.0f);
    for (int step = 0; step < 5; ++step)
        capture.move();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_FLOAT_EQ(render().mMipLODBias, 0.25f);

    std::ifstream in(mFolder.path() + "/kx-framework/capture0000-00000.bmp", std::ios::binary);
    const std::vector<uint8_t> bmp{std::istreambuf_iterator<char>(in), {}};
    const uint32_t W = image->getWidth(), H = image->getHeight();
    ASSERT_EQ(bmp.size(), 54u + W * 3 * H);
    for (size_t at = 54; at < bmp.size(); at += 3) {
        ASSERT_EQ(bmp[at], 0x60) << at;
        ASSERT_EQ(bmp[at + 1], 0x40) << at;
        ASSERT_EQ(bmp[at + 2], 0x20) << at;
    }
}

} // namespace
