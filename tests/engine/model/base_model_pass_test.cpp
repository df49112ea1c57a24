#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/framework/resource_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "tests/engine/model/base_model_pass_fixture.h"
#include "tests/fixtures/tex_writer.h"
#include "tests/platform/temp_folder.h"

namespace {

TEST_F(BaseModelPass, RecordsThePrimitivesThatPassEveryTest)
{
    kx::test::ModDesc d;
    d.materials = {"a", "b"};
    d.indices = std::vector<uint16_t>(24, 0);
    d.vertices = std::vector<uint8_t>(256, 0);
    d.primitives = {primitive(0, 0, 0),  primitive(1, 0, 3),  primitive(2, 0, 6),  primitive(0, 1, 9),
                    primitive(0, 1, 12), primitive(0, 1, 15), primitive(0, 0, 18), primitive(0, 0, 21)};
    d.primitives[4].flags = 0;    // not drawable
    d.primitives[5].lod = 4;      // low detail only
    d.primitives[6].drawMode = 2; // another pass
    d.primitives[7].stride = 16;  // another stream
    d.primitives[7].vertexOffset = 64;
    load(d);
    unit.setPartsDisp(false, 1);
    drawPass();
    const auto draws = recorded();
    ASSERT_EQ(draws.size(), 4u);
    const uint32_t firsts[] = {0, 6, 9, 21};
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i]->mHeader >> cDraw::kKindShift & cDraw::kKindMask, uint32_t(cDraw::KIND_DRAW_INDEXED));
        EXPECT_EQ(draws[i]->mFirst, firsts[i]);
        EXPECT_EQ(draws[i]->mBaseVertex, firsts[i]);
        EXPECT_EQ(draws[i]->mCount, 3u);
        EXPECT_EQ(draws[i]->mpStream->buffers[0], model->getVertexBuffer());
        EXPECT_EQ(draws[i]->mpStream->indexBuffer, model->getIndexBuffer());
    }
    EXPECT_EQ(draws[0]->mpStream, draws[2]->mpStream) << "the same stream is not bound again";
    EXPECT_EQ(draws[3]->mpStream->strides[0], 16u);
    EXPECT_EQ(draws[3]->mpStream->offsets[0], 64u);
    // Materials a, a (part 1 hidden between: not reopened), b, a.
    EXPECT_EQ(opened.load(), 3);

    // Nothing in a pass models skip, nor for a model without primitives.
    list.resetList();
    list.setLayerMask(uBaseModel::PASS_NORMAL | uBaseModel::PASS_NONE);
    drawPass();
    EXPECT_TRUE(recorded().empty());
}

TEST_F(BaseModelPass, LevelOfDetailAtItsBoundaries)
{
    kx::test::ModDesc d;
    d.indices = std::vector<uint16_t>(9, 0);
    d.primitives = {primitive(0, 0, 0), primitive(0, 0, 3), primitive(0, 0, 6)};
    d.primitives[0].lod = 1;
    d.primitives[1].lod = 2;
    d.primitives[2].lod = 4;
    load(d);
    unit.setVFCullLevel(0);
    const struct {
        float distance;
        int32_t type;
        float mid;
        uint32_t first;
    } rows[] = {
        {1000.5f, -1, 3000, 0}, // truncates to 1000: stays high
        {1001.0f, -1, 3000, 6}, // low; the middle level is never chosen
        {500.0f, -1, 3000, 0},  {800.0f, -1, 600, 3}, {10.0f, 4, 3000, 6}, {10.0f, 2, 3000, 3},
    };
    for (const auto& row : rows) {
        list.resetList();
        unit.setLODType(row.type);
        unit.mLODMidDist = row.mid;
        place({0, 0, -row.distance});
        EXPECT_EQ(unit.getLODMask(&list, sortPos()), row.first == 0 ? 1u : row.first == 3 ? 2u : 4u) << row.distance;
        drawPass();
        const auto draws = recorded();
        ASSERT_EQ(draws.size(), 1u) << row.distance;
        EXPECT_EQ(draws[0]->mFirst, row.first) << row.distance;
    }
}

TEST_F(BaseModelPass, SortKeysFrontToBackAndBackToFront)
{
    kx::test::ModDesc d;
    d.materials = {"opaque", "transparent", "late"};
    d.indices = std::vector<uint16_t>(12, 0);
    d.primitives = {primitive(0, 0, 0), primitive(0, 1, 3), primitive(0, 1, 6), primitive(0, 2, 9)};
    d.primitives[0].keyBias = 5;
    d.primitives[1].keyBias = 2;
    d.primitives[2].flags = 1 | 4; // sorted by its own sphere
    d.primitives[2].bounds[0].sphere = {0, 0, -30, 1};
    d.primitives[3].keyBias = 1;
    d.sphere = {0, 0, 0, 2};
    load(d, {12, 15, 17});
    unit.setDrawPriority(0xFF);
    unit.setPriorityBias(4);
    place({0, 0, -100});
    drawPass();
    const auto t = list.getTags();
    ASSERT_EQ(t.size(), 4u);
    // Depth 100, radius 2: front = priority << 24 | 102; of the priority
    // only the low three bits survive the shift by 5.
    const uint32_t front = (0xFFu << 24 | 102u) + 5;
    EXPECT_EQ(t[0].mKey, 12u << 27 | (front << 5 >> 5 & 0x7FFFFFF));
    const uint32_t back = (0x7FFFu - (100 + 4 + 2)) << 12;
    EXPECT_EQ(t[1].mKey, 15u << 27 | (((back + 2) << 5) >> 5 & 0x7FFFFFF));
    // Own sphere at depth 130 plus the bias; no radius.
    const uint32_t own = (0x7FFFu - (130 + 4)) << 12;
    EXPECT_EQ(t[2].mKey, 15u << 27 | ((own << 5) >> 5 & 0x7FFFFFF));
    EXPECT_EQ(t[3].mKey, 17u << 27 | (((back + 1) << 5) >> 5 & 0x7FFFFFF));
}

TEST_F(BaseModelPass, PrimitiveCullingOnlyForAPlaneMask)
{
    kx::test::ModDesc d;
    d.indices = std::vector<uint16_t>(6, 0);
    d.primitives = {primitive(0, 0, 0), primitive(0, 0, 3)};
    d.primitives[1].bounds[0].min = {200, -1, -1, 0};
    d.primitives[1].bounds[0].max = {202, 1, 1, 0};
    load(d);
    drawPass(uBaseModel::kNotTested);
    EXPECT_EQ(recorded().size(), 2u) << "63: no primitive is tested";
    list.resetList();
    drawPass(1);
    ASSERT_EQ(recorded().size(), 1u) << "the second lies right of the frustum";
    EXPECT_EQ(recorded()[0]->mFirst, 0u);
}

TEST_F(BaseModelPass, DrawSkipsInvisibleUnitsAndKeepsTheViewBits)
{
    kx::test::ModDesc d;
    load(d);
    list.setView(3);
    const struct {
        float transparency;
        KxVector3 at;
        size_t draws;
    } rows[] = {{1.0f, {0, 0, -20}, 1}, {0.0f, {0, 0, -20}, 0}, {1.0f, {0, 0, 50}, 0}, {0.5f, {0, 0, -20}, 1}};
    for (const auto& row : rows) {
        list.resetList();
        unit.mTransparency = row.transparency;
        place(row.at);
        unit.draw(&list);
        EXPECT_EQ(recorded().size(), row.draws) << row.transparency << " " << row.at.z;
        EXPECT_EQ(unit.getViewDrawWork() & 0x8, 0x8u);
        EXPECT_EQ(unit.getDrawState() & 1, 1u);
    }
    EXPECT_EQ(list.getState().ropTestValue, 0.5f) << "the transparency goes to the list";
    EXPECT_EQ(list.getParam(0x38B).mValue, 0u);
    EXPECT_EQ(slotObject(0x55A), 0x55Au);
    // Outside the normal pass the view bits stay.
    unit.mViewDrawWork = 0;
    list.setLayerMask(0x2);
    unit.draw(&list);
    EXPECT_EQ(unit.getViewDrawWork(), 0u);
}

TEST_F(BaseModelPass, PrimitiveShaderState)
{
    kx::test::ModDesc d;
    load(d);
    rModel::Primitive p = model->getPrimitive()[0];
    const struct {
        uint32_t variant, decl;
        uint32_t first, second, layout;
    } rows[] = {
        {1, kDeclB, 0x501, 0x509, 0x610},     {2, kDeclB, 0x502, 0x50A, 0x610}, {3, kDeclB, 0x504, 0x50C, 0x610},
        {4, kDeclA, 0x504, 0x50C, 0x611},     {5, kDeclB, 0x506, 0x50E, 0x610}, {7, kDeclA, 0x504, 0x50C, 0x611},
        {5, 0x4325A03E, 0x506, 0x50E, 0x611},
    };
    for (const auto& row : rows) {
        p.mFlags = uint8_t(1 | row.variant << 3);
        p.mVertexDecl = row.decl;
        p.mStateSelector = 4;
        unit.drawParts(&list, p);
        EXPECT_EQ(slotObject(0x4FF), row.first) << row.variant;
        EXPECT_EQ(slotObject(0x507), row.second) << row.variant;
        EXPECT_EQ(slotObject(0x610), row.layout) << row.variant;
        EXPECT_EQ(list.getState().samplerWords[0], row.decl);
        EXPECT_EQ(list.getShaderWord() >> 21 & 0xFF, 4u);
        EXPECT_EQ(slotObject(0x581), 0x581u) << "without a scene set-up: the default technique";
    }
    // Variant 0 leaves both slots as they are.
    p.mFlags = 1;
    unit.drawParts(&list, p);
    EXPECT_EQ(slotObject(0x4FF), 0x506u);
}

// The technique slot by scene set-up kind, scene pass and draw mode.
TEST_F(BaseModelPass, TechniqueSlotUnderASceneSetUp)
{
    kx::test::ModDesc d;
    load(d);
    rModel::Primitive p = model->getPrimitive()[0];
    p.mDrawMode = 0x104;
    const struct {
        uint32_t attributes, pass, drawMode;
        bool multi;
        uint32_t technique;
        float block[3];
    } rows[] = {
        {0, 17, 0x4, false, 0x6E6, {}},
        {0, 17, 0x100, false, 0x6E7, {}},
        {0, 12, 0x4, false, 0x6E4, {}},
        {0, 12, 0x100, false, 0x6E5, {}},
        {0, 12, 0x1, false, 0x581, {}},
        {nDraw::Scene::ATTR_LIGHT_MASK, 17, 0x104, true, 0x787, {1, 1, 0}},
        {nDraw::Scene::ATTR_LIGHT_MASK, 17, 0x4, true, 0x785, {1, 0, 0}},
        {nDraw::Scene::ATTR_LIGHT_MASK, 17, 0x100, true, 0x786, {0, 1, 0}},
        {nDraw::Scene::ATTR_LIGHT_MASK, 17, 0x4, false, 0x588, {1, 0, 1}},
        {nDraw::Scene::ATTR_LIGHT_MASK, 12, 0x100, true, 0x588, {0, 1, 0}},
    };
    for (const auto& row : rows) {
        nDraw::SceneDesc desc;
        desc.width = 64;
        desc.height = 64;
        desc.attributes = row.attributes;
        nDraw::Scene scene(desc);
        list.setScene(&scene);
        list.setStateWord(row.pass);
        unit.setDrawMode(row.drawMode);
        unit.setMultiShadowReceive(row.multi);
        unit.drawParts(&list, p);
        EXPECT_EQ(slotObject(0x581), row.technique)
            << std::hex << row.attributes << " " << row.pass << " " << row.drawMode;
        if (row.attributes) {
            const auto* block = reinterpret_cast<const float*>(list.getParam(0x217).mValue);
            ASSERT_NE(block, nullptr);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(block[i], row.block[i]) << i;
        }
        list.setScene(nullptr);
    }
}

TEST_F(BaseModelPass, ShadowReceiveSlots)
{
    kx::test::ModDesc d;
    load(d);
    const struct {
        uint32_t drawMode;
        bool multi;
        uint32_t shadow;
        uint32_t slots[4];
    } rows[] = {
        {0xC, true, 0x6A2, {0x6A2, 0x6A2, 0x6A4, 0x6A4}},
        {0x300, true, 0x6A2, {0x6A4, 0x6A4, 0x6A2, 0x6A2}},
        {0x4, true, 0x6A4, {0x6A4, 0x6A4, 0x6A4, 0x6A4}},
        {0xC, false, 0x6A2, {0x767, 0x768, 0x769, 0x76A}},
    };
    for (const auto& row : rows) {
        unit.setDrawMode(row.drawMode);
        unit.setMultiShadowReceive(row.multi);
        EXPECT_EQ(unit.setupShadowReceive(&list), uBaseModel::kCulled) << "no scene set-up";
        EXPECT_EQ(slotObject(0x6A1), row.shadow);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(slotObject(0x767 + i), row.slots[i]) << std::hex << row.drawMode << " " << i;
        const auto* mask = reinterpret_cast<const float*>(list.getParam(0x26D).mValue);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask[0], 0.0f) << "no ambient-mask target";
    }
    // A scene set-up with an ambient-mask target gets the unit's mask; one
    // without the light-mask attribute resets the shadow technique when
    // nothing receives.
    nDraw::SceneDesc desc;
    desc.width = 64;
    desc.height = 64;
    desc.attributes = nDraw::Scene::ATTR_AMBIENT_MASK;
    nDraw::Scene scene(desc);
    list.setScene(&scene);
    unit.setDrawMode(0xC);
    unit.mAmbientMask = {0.25f, 0.5f, 0, 1};
    EXPECT_EQ(unit.setupShadowReceive(&list), uBaseModel::kCulled);
    EXPECT_EQ(slotObject(0x6A1), 0x6A1u);
    const auto* mask = reinterpret_cast<const float*>(list.getParam(0x26D).mValue);
    if (scene.mpAmbientMask) {
        EXPECT_EQ(mask[0], 0.25f);
        EXPECT_EQ(mask[3], 1.0f);
    }
    list.setScene(nullptr);
}

TEST_F(BaseModelPass, PrepareDrawWorldAndObjectSpaceConstants)
{
    kx::test::ModDesc d;
    load(d);
    unit.mScale = {2, 1, 1};
    place({1, 2, -3});
    unit.prepareDraw(&list);
    EXPECT_EQ(slotObject(0x4FF), 0x500u);
    const auto* world = reinterpret_cast<const float*>(list.getParam(0x163).mValue);
    ASSERT_NE(world, nullptr);
    // Columns of W: x scaled by 2, translation in the fourth row.
    const float columns[12] = {2, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, -3};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(world[i], columns[i]) << i;
    unit.setFixPosition(true);
    unit.prepareDraw(&list);
    EXPECT_EQ(slotObject(0x4FF), 0x4FFu);
}

// The light-mask and scene-depth parameters follow the list's scene set-up
// (unbound where it has none); bound textures are kept for the frames in
// flight.
TEST_F(BaseModelPass, PrepareDrawBindsTheSceneSetUpTextures)
{
    kx::test::ModDesc d;
    load(d);
    nDraw::SceneDesc desc;
    desc.width = 64;
    desc.height = 64;
    desc.attributes = nDraw::Scene::ATTR_LIGHT_MASK | nDraw::Scene::ATTR_READABLE_DEPTH;
    nDraw::Scene full(desc);
    desc.attributes = 0;
    nDraw::Scene bare(desc);
    ASSERT_NE(full.mpLightMask, nullptr);
    ASSERT_NE(full.mpReadableDepth, nullptr);
    const struct {
        nDraw::Scene* scene;
        nDraw::Texture* textures[2];
    } rows[] = {
        {&full, {full.mpLightMask, full.mpReadableDepth}},
        {&bare, {}},
        {&full, {full.mpLightMask, full.mpReadableDepth}},
        {nullptr, {}},
    };
    const uint32_t hashes[2] = {kLightMaskHash, kDepthHash};
    const int32_t kept = int32_t(render().getFrame() + render().getFramesInFlight());
    for (const auto& row : rows) {
        for (nDraw::Texture* t : row.textures) {
            if (t)
                t->setRefFrame(0);
        }
        list.setScene(row.scene);
        unit.prepareDraw(&list);
        for (int i = 0; i < 2; ++i) {
            const sShader2::Param p = list.getParam(mTextureSlots[i]);
            EXPECT_EQ(p.mValue, reinterpret_cast<uintptr_t>(row.textures[i])) << i;
            if (!row.textures[i])
                continue;
            EXPECT_EQ(p.mId, hashes[i] << 12 | (row.textures[i]->getIdentifier() & 0xFFF)) << i;
            EXPECT_EQ(row.textures[i]->getRefFrame(), kept) << i;
        }
    }
}

// A dissolving unit binds the scene's noise tile as its dissolve pattern,
// except in the passes that never dissolve.
TEST_F(BaseModelPass, DissolveBindsTheScenesNoiseTile)
{
    TempFolder folder;
    sResource resources(sResource::kDefaultRingSize);
    resources.setRootDirectory(folder.path().c_str());
    resources.setForceBackGround(false);
    // The scene makes its noise tile once its font and default cube load.
    for (const char* path : {sScene::kFontPath, sScene::kDefaultCubePath}) {
        kx::test::TexDesc tex;
        if (path == sScene::kDefaultCubePath) {
            tex.type = 6;
            tex.faces = 6;
        }
        std::string relative = path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const std::vector<uint8_t> bytes = kx::test::writeTex(tex);
        const std::filesystem::path file = folder / ("nativePCVosk/" + relative + ".tex");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    sScene scene(16);
    nDraw::Texture* noise = scene.getSystemTexture(sScene::TEX_NOISE);
    ASSERT_NE(noise, nullptr);
    kx::test::ModDesc d;
    load(d);
    unit.setDissolveEnable(true);
    const uint32_t slot = mTextureSlots[2];
    const struct {
        uint16_t passes;
        nDraw::Texture* texture;
    } rows[] = {{uBaseModel::PASS_NORMAL, noise}, {0x0200, nullptr}, {0x0008, nullptr}, {0x0004, noise}};
    for (const auto& row : rows) {
        list.setParam(slot, 0, 0);
        list.setLayerMask(row.passes);
        unit.prepareDraw(&list);
        EXPECT_EQ(list.getParam(slot).mValue, reinterpret_cast<uintptr_t>(row.texture)) << row.passes;
        if (row.texture) {
            EXPECT_EQ(list.getParam(slot).mId, kDissolveHash << 12 | (noise->getIdentifier() & 0xFFF));
        }
    }
    unit.setDissolveEnable(false);
    list.setParam(slot, 0, 0);
    list.setLayerMask(uBaseModel::PASS_NORMAL);
    unit.prepareDraw(&list);
    EXPECT_EQ(list.getParam(slot).mValue, 0u) << "not dissolving";
}

// The cached path with the unit system's caching switch on.
class BaseModelCache : public BaseModelPass {
protected:
    BaseModelCache()
    {
        units.updateDrawCommandCache();
        kx::test::ModDesc d;
        d.materials = {"a", "b"};
        d.indices = std::vector<uint16_t>(12, 0);
        d.primitives = {primitive(0, 0, 0), primitive(1, 0, 3), primitive(0, 1, 6), primitive(2, 1, 9)};
        d.primitives[2].keyBias = 7;
        d.primitives[3].bounds[0].min = {200, -1, -1, 0};
        d.primitives[3].bounds[0].max = {202, 1, 1, 0};
        load(d);
    }
    ~BaseModelCache() override { sUnit::mpInstance = nullptr; }
    // The next render frame, with the owner's per-frame check.
    void nextFrame()
    {
        frame();
        begin();
        unit.checkDrawCache();
    }
    bool cached(int32_t visibility = uBaseModel::kNotTested)
    {
        return unit.drawCached(unit.getCacheKind(&list), &list, model, materialArray(), sortPos(), visibility, -1);
    }
    struct Draw {
        uint32_t key, count, first, baseVertex;
        bool operator==(const Draw&) const = default;
    };
    std::vector<Draw> out()
    {
        std::vector<Draw> r;
        const auto t = list.getTags();
        for (size_t i = 0; i < t.size(); ++i) {
            const auto* c = static_cast<const cDraw::DrawCommand*>(render().getCommand(t[i].mValue));
            if (c && (c->mHeader >> cDraw::kKindShift & cDraw::kKindMask) == cDraw::KIND_DRAW_INDEXED)
                r.push_back({t[i].mKey, c->mCount, c->mFirst, c->mBaseVertex});
        }
        return r;
    }
    const uBaseModel::DrawCacheEntry* findEntry(uint32_t view)
    {
        for (uint32_t i = 0; i < uBaseModel::kCacheEntryCount; ++i) {
            const auto& e = unit.getDrawCacheEntry(i);
            if (e.mpCache && (e.mKey[1] >> 5 & 0xF) == ((view + 1) & 0xF))
                return &e;
        }
        return nullptr;
    }

    sUnit units{4, 8};
};

TEST_F(BaseModelCache, ReplayGivesTheCommandsOfADirectRecording)
{
    unit.setPartsDisp(false, 1);
    nextFrame();
    drawPass();
    const std::vector<Draw> direct = out();
    ASSERT_EQ(direct.size(), 3u);

    for (int f = 0; f < 3; ++f) {
        nextFrame();
        ASSERT_TRUE(cached()) << f;
        EXPECT_EQ(out(), direct) << "frame " << f;
    }
    // Moved further away: the keys follow the depth.
    nextFrame();
    place({0, 0, -40});
    drawPass();
    const std::vector<Draw> moved = out();
    nextFrame();
    ASSERT_TRUE(cached());
    EXPECT_EQ(out(), moved);

    // Crossing a plane: the primitive right of the frustum is left out.
    nextFrame();
    ASSERT_TRUE(cached(1));
    ASSERT_EQ(out().size(), 2u);
    EXPECT_EQ(out()[1].first, 6u);
}

TEST_F(BaseModelCache, LeastRecentlyUsedEntriesAreClaimedFirst)
{
    nextFrame();
    for (uint32_t view = 0; view < 16; ++view) {
        list.setView(view);
        ASSERT_TRUE(cached()) << view;
    }
    EXPECT_EQ(unit.getDrawCacheFree(), 0);
    list.setView(3);
    unit.setLODType(2); // a new key with every entry taken
    EXPECT_FALSE(cached()) << "no entry left this frame";
    unit.setLODType(-1);

    // Views 0-14 again; view 15's entry is now the least recently used.
    nextFrame();
    const nDraw::CommandCache* kept = findEntry(7)->mpCache;
    for (uint32_t view = 0; view < 15; ++view) {
        list.setView(view);
        ASSERT_TRUE(cached()) << view;
    }
    EXPECT_EQ(findEntry(7)->mpCache, kept) << "found by its key, not recorded again";
    EXPECT_EQ(unit.getDrawCacheFree(), 16);
    nextFrame();
    list.setView(3);
    unit.setLODType(2);
    ASSERT_TRUE(cached());
    EXPECT_EQ(findEntry(15), nullptr) << "view 15's entry was claimed";
    EXPECT_NE(findEntry(14), nullptr);
}

TEST_F(BaseModelCache, PartsDisplayAndMaterialChangesDropTheCaches)
{
    nextFrame();
    ASSERT_TRUE(cached());
    ASSERT_NE(findEntry(0), nullptr);
    nextFrame();
    EXPECT_NE(findEntry(0), nullptr) << "unchanged parts display";
    unit.setPartsDisp(false, 2);
    unit.checkDrawCache();
    EXPECT_EQ(findEntry(0), nullptr);
    ASSERT_TRUE(cached());
    ASSERT_NE(findEntry(0), nullptr);
    unit.setMaterialObject(new PassMaterial(mBuilder.id(mTechnique), 12, &opened), 0);
    EXPECT_EQ(findEntry(0), nullptr) << "a new material";
}

TEST_F(BaseModelCache, OnlyOpaqueUnitsInCachedPassesUseTheCache)
{
    const struct {
        float transparency;
        uint32_t cacheMode;
        uint16_t pass;
        bool usesCache;
    } rows[] = {{1.0f, 1, 0x1, true},
                {0.5f, 1, 0x1, false},
                {1.0f, 0, 0x1, false},
                {1.0f, 1, 0x2, false},
                {1.0f, 1, 0x8, true}};
    for (const auto& row : rows) {
        unit.setCacheMode(row.cacheMode);
        unit.mTransparency = row.transparency;
        nextFrame();
        list.setLayerMask(row.pass);
        unit.draw(&list);
        EXPECT_EQ(unit.getDrawCacheFree() < 16, row.usesCache) << row.transparency << " " << row.cacheMode;
    }
}

} // namespace
