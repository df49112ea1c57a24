#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/model/base_model.h"
#include "engine/model/model_resource.h"
#include "engine/render/draw.h"
#include "tests/fixtures/mod_writer.h"
#include "tests/fixtures/render_fixture.h"

namespace {

// A list looking down -z from the origin (90 degrees, far plane 100) and a
// model of one primitive whose bound record is a unit box at the origin.
class BaseModelVisibility : public kx::test::RenderFixture {
protected:
    BaseModelVisibility()
    {
        render().createFrameMemory(1u << 20);
        tags.resize(1024);
        list.beginList(tags.data(), uint32_t(tags.size()));
        KxMatrix44 view, projection;
        view.lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
        projection.setPerspective(0.1f, 100.0f, 1.5707964f, 1.0f);
        list.setCamera(view, projection, {0, 0, 256, 256}, 100.0f);

        kx::test::ModDesc d;
        d.sphere = {0, 0, 0, 1};
        d.boxMin = {-1, -1, -1};
        d.boxMax = {1, 1, 1};
        d.primitives[0].bounds[0].sphere = {0, 0, 0, 1.8f};
        d.primitives[0].bounds[0].min = {-0.1f, -0.1f, -0.1f, 0};
        d.primitives[0].bounds[0].max = {0.1f, 0.1f, 0.1f, 0};
        for (uint32_t k = 16; k < 19; ++k)
            d.primitives[0].bounds[0].obb[k] = 0.1f;
        std::vector<uint8_t> bytes = kx::test::writeMod(d).bytes;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        model = new rModel;
        EXPECT_TRUE(model->load(&stream));
        unit.setModel(model);
    }
    ~BaseModelVisibility() override
    {
        unit.setModel(nullptr);
        model->release();
    }
    void place(const KxVector3& at, const KxVector3& scale = {1, 1, 1})
    {
        unit.mPos = at;
        unit.mScale = scale;
        unit.updateLocalMatrix();
        unit.updateWorldMatrix();
    }
    int32_t primitive(int32_t visibility)
    {
        return unit.testPrimitiveVisibility(&list, model->getPrimitive()[0], visibility);
    }

    std::vector<cDraw::Tag> tags;
    cDraw list;
    rModel* model = nullptr;
    uBaseModel unit;
};

TEST_F(BaseModelVisibility, WholeModelPerCullLevel)
{
    const struct {
        const char* what;
        KxVector3 at;
        int32_t level;
        bool culled, inside, crossing, untested;
    } rows[] = {
        {"well inside", {0, 0, -20}, 3, false, true, false, false},
        {"behind the eye", {0, 0, 20}, 3, true, false, false, false},
        {"across the right plane", {20, 0, -20}, 3, false, false, true, false},
        {"level 0 tests nothing", {0, 0, 20}, 0, false, false, false, true},
        {"level 1: crossing a plane is untested", {20, 0, -20}, 1, false, false, false, true},
        {"level 1 still culls", {0, 0, 20}, 1, true, false, false, false},
        {"level 1 inside", {0, 0, -20}, 1, false, true, false, false},
    };
    for (const auto& row : rows) {
        unit.setVFCullLevel(row.level);
        place(row.at);
        const int32_t r = unit.testVisibility(&list);
        EXPECT_EQ(r == uBaseModel::kCulled, row.culled) << row.what << " " << r;
        EXPECT_EQ(r == 0, row.inside) << row.what << " " << r;
        EXPECT_EQ(r > 0 && r != uBaseModel::kNotTested, row.crossing) << row.what << " " << r;
        EXPECT_EQ(r == uBaseModel::kNotTested, row.untested) << row.what << " " << r;
    }
}

TEST_F(BaseModelVisibility, PrimitiveRefinesByTheWorldMatrixKind)
{
    // Untested stays untested.
    place({0, 0, -20});
    EXPECT_EQ(primitive(uBaseModel::kNotTested), uBaseModel::kNotTested);
    // Only translated: the moved box. The model crosses the right plane;
    // its primitive's box lies inside.
    place({19.5f, 0, -20});
    EXPECT_EQ(unit.getDrawFlag() & uBaseModel::DRAW_ROTATED, 0u);
    const int32_t model = unit.testVisibility(&list);
    ASSERT_GT(model, 0);
    EXPECT_EQ(primitive(model), 0);
    place({22.0f, 0, -20});
    EXPECT_EQ(primitive(1), uBaseModel::kCulled);
    // Scaled: the sphere, radius 1.8 x the largest row length 2, reaches
    // across x = 20; level 2 stops there, level 3 goes on to the oriented
    // box, which lies outside.
    unit.setVFCullLevel(2);
    place({23.0f, 0, -20}, {2, 1, 1});
    EXPECT_NE(unit.getDrawFlag() & uBaseModel::DRAW_ROTATED, 0u);
    EXPECT_GT(primitive(1), 0);
    unit.setVFCullLevel(3);
    EXPECT_EQ(primitive(1), uBaseModel::kCulled);
    place({23.0f, 0, -20});
    EXPECT_EQ(primitive(1), uBaseModel::kCulled) << "unscaled, the moved box lies outside";
}

TEST(BaseModelNoise, AgainstTheFormulaWrittenOut)
{
    const auto reference = [](double px, double py, double pz, int octaves, double lacunarity, double gain) {
        const float k1 = std::bit_cast<float>(0x38D24870u);
        const float k2 = std::bit_cast<float>(0x3E8BA2E9u);
        const auto fr = [](float a) {
            float whole;
            float f = std::modf(a, &whole);
            return f < 0 ? f + 1.0f : f;
        };
        float sum = 0, f = 1, a = 1;
        for (int i = 0; i < octaves; ++i) {
            const float x = float(px) * f * 0.01f, y = float(py) * f * 0.01f, z = float(pz) * f * 0.01f;
            const float s1 = std::pow(fr(x) + z * k1 + k2, 2.0f);
            const float y1 = fr(y + s1);
            const float z1 = fr(z + y1);
            const float s2 = std::pow(fr(s1) + z1 * k1 + k2, 2.0f);
            const float u = fr(fr(s2 + y1) + z1);
            sum += std::abs((u + z1) / 2) * a;
            a *= float(gain);
            f *= float(lacunarity);
        }
        return sum;
    };
    const struct {
        float x, y, z;
        uint32_t octaves;
    } rows[] = {{0, 0, 0, 4}, {7, 49, 7, 4}, {-123.5f, 77, 3, 4}, {1e4f, -2e3f, 5, 4}, {31, 217, 31, 1}, {5, 5, 5, 0}};
    for (const auto& row : rows) {
        const float got = uBaseModel::noise({row.x, row.y, row.z}, row.octaves, 2.0f, 0.5f);
        EXPECT_NEAR(got, reference(row.x, row.y, row.z, int(row.octaves), 2.0, 0.5), 2e-5f)
            << row.x << " " << row.y << " " << row.z;
        EXPECT_GE(got, 0.0f);
        EXPECT_LT(got, 2.0f);
    }
    EXPECT_EQ(uBaseModel::noise({3, 4, 5}, 0, 2.0f, 0.5f), 0.0f);
}

class BaseModelCacheKind : public kx::test::RenderFixture {};

TEST_F(BaseModelCacheKind, FirstMatchingPassBit)
{
    const struct {
        uint16_t pass;
        uint32_t cacheMode;
        uint32_t kind;
    } rows[] = {{0x0001, 1, 0}, {0x0009, 1, 0}, {0x0108, 1, 2},  {0x0204, 1, 4},
                {0x0104, 1, 1}, {0x0100, 1, 3}, {0x0002, 1, 16}, {0x0001, 0, 16}};
    for (const auto& row : rows) {
        uBaseModel unit;
        unit.setCacheMode(row.cacheMode);
        cDraw list;
        list.setLayerMask(row.pass);
        EXPECT_EQ(unit.getCacheKind(&list), row.kind) << std::hex << row.pass;
    }
}

} // namespace
