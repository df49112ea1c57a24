#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/grass_system.h"
#include "engine/render/vertex_buffer.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using GrassSystem = kx::test::RenderFixture;

// The shared quad geometry: corner numbers 0-3, and two triangles per
// quad over its four vertices up to the last quad that 16-bit indices
// reach.
TEST_F(GrassSystem, SharedQuadBuffersHoldCornersAndTriangles)
{
    sGrass grass;
    EXPECT_EQ(sGrass::mpInstance, &grass);
    ASSERT_NE(grass.mpCornerVertices, nullptr);
    ASSERT_NE(grass.mpQuadIndices, nullptr);
    const auto* corners = static_cast<const float*>(grass.mpCornerVertices->lock(0));
    ASSERT_NE(corners, nullptr);
    EXPECT_EQ(std::vector<float>(corners, corners + 4), (std::vector<float>{0, 1, 2, 3}));
    grass.mpCornerVertices->unlock();
    EXPECT_EQ(grass.mpQuadIndices->getSize(), 65532u * 2);
    const auto* indices = static_cast<const uint16_t*>(grass.mpQuadIndices->lock(0));
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 12),
              (std::vector<uint16_t>{1, 0, 3, 0, 2, 3, 5, 4, 7, 4, 6, 7}));
    const uint16_t* last = indices + 6 * (sGrass::kQuadCount - 1);
    EXPECT_EQ(std::vector<uint16_t>(last, last + 6), (std::vector<uint16_t>{43685, 43684, 43687, 43684, 43686, 43687}));
    grass.mpQuadIndices->unlock();
}

} // namespace
