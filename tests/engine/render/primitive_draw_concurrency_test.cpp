#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/framework/unit.h"
#include "engine/framework/unit_system.h"
#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "tests/engine/framework/manual_clock.h"
#include "tests/fixtures/render_fixture.h"

namespace {

// A unit that records primitives into the recorder of the list it draws
// into, each with a depth of its own so that the layer's order is total.
class PrimUnit : public cUnit {
public:
    static constexpr uint32_t kTags = 6;
    explicit PrimUnit(uint32_t id) : mId(id)
    {
        setDrawMode(1);
        setState(STATE_ACTIVE);
    }
    void draw(cDraw* list) override
    {
        const int textures[2] = {};
        for (uint32_t i = 0; i < kTags; ++i) {
            cPrim* prim = sPrimitive::mpInstance->setupPrim(list, 25, this);
            const uint32_t kind = i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 11;
            const uint32_t n = 2 + (mId + i) % 5;
            auto* v = static_cast<uint32_t*>(prim->getBuffer().reserve(n * cPrimBuffer::kVertexSize));
            if (!v)
                continue;
            for (uint32_t k = 0; k < n * 8; ++k)
                v[k] = mId << 16 | i << 8 | k;
            prim->getBuffer().commit();
            prim->setTexture(&textures[i % 2]);
            const uint32_t header = kind | (i % 2) << PrimTag::kBlendShift | prim->mTexHandle << PrimTag::kTextureShift;
            prim->recordTag(header, 0, int32_t(mId * kTags + i), reinterpret_cast<uint8_t*>(v), n);
        }
    }
    uint32_t mId;
};

// One indexed draw as submitted: its key, indices and vertex bytes.
struct Submitted {
    uint32_t key;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> vertices;
    bool operator==(const Submitted&) const = default;
};

class PrimitiveDrawConcurrency : public kx::test::RenderFixture {
protected:
    PrimitiveDrawConcurrency()
    {
        render().createFrameMemory(1u << 23);
        render().createDynamicBuffers(1u << 23, 1u << 21);
        main = new sMain;
        main->setClock(clock);
        main->resetTimer();
        main->setFrameWait(false);
        units = new sUnit(8, 64);
        for (uint32_t i = 0; i < 300; ++i)
            units->addBottom(i % 3, new PrimUnit(i), 0);
    }
    ~PrimitiveDrawConcurrency() override
    {
        delete units;
        delete main;
    }
    // One frame of the unit draw with the primitive layer around it; the
    // indexed draws in the order they are submitted.
    std::vector<Submitted> drawFrame(uint32_t workers, bool parallel)
    {
        main->setJobThreadNum(workers);
        clock.advanceUs(16667);
        main->move();
        primitives.resetFrame();
        primitives.mbParallelDraw = parallel;
        render().beginFrame();
        std::vector<cDraw::Tag> tags(1u << 16);
        cDraw list;
        list.beginList(tags.data(), uint32_t(tags.size()));
        units->draw(&list);
        list.sortTags();
        std::vector<Submitted> out;
        for (const cDraw::Tag& tag : list.getTags()) {
            const auto* draw = static_cast<const cDraw::DrawCommand*>(render().getCommand(tag.mValue));
            if ((draw->mHeader >> cDraw::kKindShift & cDraw::kKindMask) != cDraw::KIND_DRAW_INDEXED)
                continue;
            const uint16_t* indices = render().getIndexLock() + draw->mFirst;
            uint32_t vertexNum = 0;
            for (uint32_t i = 0; i < draw->mCount; ++i)
                vertexNum = std::max(vertexNum, indices[i] + 1u);
            const auto* vertices = static_cast<const uint8_t*>(render().getVertexLock()) + draw->mpStream->offsets[0] +
                                   size_t(draw->mBaseVertex) * cPrimBuffer::kVertexSize;
            out.push_back({tag.mKey,
                           {indices, indices + draw->mCount},
                           {vertices, vertices + size_t(vertexNum) * cPrimBuffer::kVertexSize}});
        }
        render().endFrame();
        return out;
    }

    ManualClock clock;
    sMain* main = nullptr;
    sUnit* units = nullptr;
    sPrimitive primitives{1u << 22, 0x400000};
};

// Producers record on every worker while vertex and texture blocks are
// granted; the sorts, the merge and the slice draws run as jobs.
TEST_F(PrimitiveDrawConcurrency, ParallelAndSerialSliceDrawsSubmitTheSameCommands)
{
    for (uint32_t workers : {2u, 8u}) {
        const std::vector<Submitted> serial = drawFrame(workers, false);
        const std::vector<Submitted> parallel = drawFrame(workers, true);
        ASSERT_FALSE(serial.empty());
        std::set<uint32_t> slices;
        for (const Submitted& s : serial)
            slices.insert(s.key & 0xFFF);
        EXPECT_EQ(slices.size(), workers) << "one slice per worker list";
        EXPECT_TRUE(serial == parallel) << workers << " workers";
        uint32_t tags = 0;
        for (const Submitted& s : parallel)
            tags += uint32_t(s.indices.size());
        EXPECT_GT(tags, 300u * PrimUnit::kTags) << "every primitive drawn";
    }
}

} // namespace
