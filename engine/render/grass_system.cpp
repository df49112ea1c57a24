#include "engine/render/grass_system.h"

#include <algorithm>
#include <vector>

#include "engine/render/vertex_buffer.h"

KX_DTI_DEFINE(sGrass, cSystem, 0, 0)

sGrass* sGrass::mpInstance = nullptr;

sGrass::sGrass()
{
    createBuffers();
    mpInstance = this;
}

sGrass::~sGrass()
{
    releaseBuffers();
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sGrass::createBuffers()
{
    ScopedLock hold(*this);
    if (!mpCornerVertices) {
        const float corners[4] = {0.0f, 1.0f, 2.0f, 3.0f};
        mpCornerVertices = new nDraw::VertexBuffer(sizeof(corners), nDraw::USAGE_STATIC, corners);
    }
    if (!mpQuadIndices) {
        std::vector<uint16_t> indices(kQuadIndexCount);
        for (uint32_t b = 0; b < kQuadCount; ++b) {
            const uint16_t first = uint16_t(4 * b);
            const uint16_t quad[6] = {uint16_t(first + 1), first, uint16_t(first + 3), first, uint16_t(first + 2),
                                      uint16_t(first + 3)};
            std::copy(quad, quad + 6, indices.begin() + 6 * b);
        }
        mpQuadIndices =
            new nDraw::IndexBuffer(uint32_t(indices.size() * sizeof(uint16_t)), nDraw::USAGE_STATIC, indices.data());
    }
}

void sGrass::releaseBuffers()
{
    ScopedLock hold(*this);
    if (mpCornerVertices)
        mpCornerVertices->release();
    if (mpQuadIndices)
        mpQuadIndices->release();
    mpCornerVertices = nullptr;
    mpQuadIndices = nullptr;
}
