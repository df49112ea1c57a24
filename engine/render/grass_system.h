#pragma once
#include <cstdint>

#include "engine/framework/system.h"

namespace nDraw {
class IndexBuffer;
class VertexBuffer;
} // namespace nDraw

// The grass system every grass field shares. Here it holds the shared
// geometry instanced quads are drawn with: four corner numbers as a
// vertex stream and the two triangles of up to 10,922 quads. One
// instance, reached through mpInstance.
class sGrass : public cSystem {
    KX_DTI_DECLARE(sGrass)

public:
    static constexpr uint32_t kQuadCount = 10922;
    static constexpr uint32_t kQuadIndexCount = kQuadCount * 6;
    // A corner vertex is one float: the corner's number.
    static constexpr uint32_t kCornerStride = 4;

    sGrass();
    ~sGrass() override;

    // Both under the system lock; a buffer that cannot be made stays null.
    void createBuffers();
    void releaseBuffers();

    // Corner numbers 0, 1, 2, 3.
    nDraw::VertexBuffer* mpCornerVertices = nullptr;
    // Per quad b: 4b+1, 4b, 4b+3, 4b, 4b+2, 4b+3.
    nDraw::IndexBuffer* mpQuadIndices = nullptr;

    static sGrass* mpInstance;
};
