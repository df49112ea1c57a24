#pragma once
// An open field of 5 x 5 blocks of 10 x 10 units for the open-field tests:
// each block a "way" file below the native root ("field\b<row>_<column>")
// with five way points (0 west, 1 east, 2 north, 3 south boundary points,
// 4 the centre, linked to each boundary point) whose outer links join the
// facing boundary points of the neighbouring blocks; a 3 x 3 window over
// it and a centre unit the test moves.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ai/path/ai_sv_open_field.h"
#include "engine/framework/coord.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/fixtures/nav_files.h"

namespace ai_test {

// A unit the test places.
class FieldTestUnit : public uCoord {
public:
    void moveTo(const KxVector3& p) { mWorldMatrix.setRow(3, {p.x, p.y, p.z, 1.0f}); }
};

inline constexpr uint32_t kFieldBlocks = 5;
inline constexpr float kBlockSize = 10.0f;

inline uint32_t outerLink(uint32_t node, uint32_t direction)
{
    return node | direction << cAISvOpenField::kOuterDirectionShift;
}

// The "way" file of the block at (column, row).
inline std::vector<uint8_t> fieldBlockFile(uint32_t column, uint32_t row)
{
    kx::test::nav::WayDesc s;
    s.expansion = 1;
    const float x0 = float(column) * kBlockSize, z0 = float(row) * kBlockSize;
    const float at[5][2] = {{x0 + 1, z0 + 5}, {x0 + 9, z0 + 5}, {x0 + 5, z0 + 1}, {x0 + 5, z0 + 9}, {x0 + 5, z0 + 5}};
    // West to the east point of the previous column, and so on.
    const uint32_t outer[4] = {outerLink(1, cAISvOpenField::DIR_LEFT), outerLink(0, cAISvOpenField::DIR_RIGHT),
                               outerLink(3, cAISvOpenField::DIR_UP), outerLink(2, cAISvOpenField::DIR_DOWN)};
    for (uint16_t i = 0; i < 5; ++i) {
        kx::test::nav::WayNode n;
        n.id = i;
        n.pos[0] = at[i][0];
        n.pos[2] = at[i][1];
        if (i < 4) {
            n.links.push_back({4, {}, 4.0f, 0, 0});
            n.expansion = {outer[i]};
        } else {
            for (uint16_t k = 0; k < 4; ++k)
                n.links.push_back({k, {}, 4.0f, 0, 0});
        }
        s.nodes.push_back(n);
    }
    s.depth = 2;
    const float box[6] = {x0 + kBlockSize, 1, z0 + kBlockSize, x0, -1, z0};
    std::copy(box, box + 6, s.box);
    s.cells.resize(5);
    for (uint16_t i = 0; i < 5; ++i) {
        const uint32_t quadrant = (at[i][0] < x0 + 5 ? 0 : 1) + (at[i][1] < z0 + 5 ? 0 : 2);
        s.cells[1 + quadrant].push_back({i, 0});
    }
    return kx::test::nav::wayFile(s);
}

class OpenFieldWorld : public ResourceFixture {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        for (uint32_t row = 0; row < kFieldBlocks; ++row)
            for (uint32_t column = 0; column < kFieldBlocks; ++column)
                writeBlock(column, row);
        mpLayout = new rAIOpenFieldLayout;
        mpLayout->mFieldWidth = mpLayout->mFieldHeight = kFieldBlocks;
        mpLayout->mTwoIndex = 1;
        mpLayout->mNameHead = "field\\b";
        mpLayout->mNameMiddle = "_";
        mpLayout->setNumberOfBlock(kFieldBlocks * kFieldBlocks);
        for (uint32_t b = 0; b < kFieldBlocks * kFieldBlocks; ++b)
            mpLayout->mpBoundaryNode[b] = 4;
        mpField = new cAISvOpenField;
        mpField->setLayout(mpLayout);
        mpLayout->release();
        ASSERT_TRUE(mpField->setWindow(3));
        const KxAABB bounds{{0, -1, 0}, {kBlockSize * kFieldBlocks, 1, kBlockSize * kFieldBlocks}};
        ASSERT_TRUE(mpField->mGrid.setup(bounds, kFieldBlocks, kFieldBlocks, cGridCollision::ITEM_NONE));
        mpField->mpCenterUnit = &mUnit;
    }
    void TearDown() override
    {
        delete mpField;
        mpField = nullptr;
        ResourceFixture::TearDown();
    }

    void writeBlock(uint32_t column, uint32_t row)
    {
        const std::vector<uint8_t> bytes = fieldBlockFile(column, row);
        // Way points live below the native root.
        writeNative("field/b" + std::to_string(row) + "_" + std::to_string(column) + ".way",
                    std::string(bytes.begin(), bytes.end()));
    }
    void removeBlock(uint32_t column, uint32_t row)
    {
        std::filesystem::remove(mFolder /
                                ("nativePCVosk/field/b" + std::to_string(row) + "_" + std::to_string(column) + ".way"));
    }
    // The centre unit in the middle of block (column, row).
    void centreOn(uint32_t column, uint32_t row)
    {
        mUnit.moveTo({(float(column) + 0.5f) * kBlockSize, 0, (float(row) + 0.5f) * kBlockSize});
    }
    // Steps until no shift is pending (the loads finish on the load thread).
    bool settle()
    {
        mpField->update();
        for (int i = 0; i < 2000 && mpField->mShiftPending; ++i) {
            waitIdle();
            mpField->update();
        }
        return !mpField->mShiftPending;
    }
    std::vector<uint32_t> windowBlocks() const
    {
        std::vector<uint32_t> blocks;
        for (uint32_t i = 0; i < mpField->mNumberOfCell; ++i)
            blocks.push_back(mpField->mpCell[i].mBlock);
        return blocks;
    }

    rAIOpenFieldLayout* mpLayout = nullptr;
    cAISvOpenField* mpField = nullptr;
    FieldTestUnit mUnit;
};

} // namespace ai_test
