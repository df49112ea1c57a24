#pragma once
// A simple effect played from lists, vertices and animations built in
// memory and drawn into a reference device's list through the primitive
// system, for the simple effect's tests, its concurrency test and its fuzz
// target.
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/effect/effect_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/simple_effect.h"
#include "engine/effect/vertices.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/resource_system.h"
#include "engine/render/draw.h"
#include "engine/render/prim.h"
#include "engine/render/prim_tag.h"
#include "engine/render/primitive_system.h"
#include "engine/render/texture_resource.h"
#include "tests/engine/effect/effect_resource_bytes.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/effect_resource_writers.h"
#include "tests/fixtures/efl_writer.h"

namespace kx::test {

// Body fields of the simple effect's elements.
namespace simple_body {
constexpr uint32_t kBlend = 1, kFadeBit = 2, kTexture = 3, kFlags = 4, kWord8 = 8, kVertexWord = 12;
constexpr uint32_t kValue = 32, kSize = 40, kFade = 62, kColourMode = 64, kColour = 72, kAnimFlags = 80;
constexpr uint32_t kAnimNo = 82, kStart = 84, kSpeed = 88, kPivot = 96, kTexturePath = 112, kAnimPath = 304;
constexpr uint32_t kKindA = 368, kKindB = 376, kKindC = 384, kKindD = 400, kOrientation = 416;
constexpr uint32_t kPolygonWidth = 448, kPolygonHeight = 456, kCornerScales = 480, kSize0 = 496;
} // namespace simple_body

// One frame of an animation: texel rectangle and normalised rectangle.
struct AnimFrame {
    uint16_t x, y, w, h;
    float uL, vT, uR, vB;
};

// An "ean" data block of animations, each a list of frames.
inline std::vector<uint8_t> animationData(const std::vector<std::vector<AnimFrame>>& animations)
{
    ByteWriter w;
    uint32_t at = uint32_t(animations.size()) * 32;
    for (const auto& frames : animations) {
        w.u32(at);
        w.u16(uint16_t(frames.size()));
        w.fill(0, 26);
        at += uint32_t(frames.size()) * 24;
    }
    for (const auto& frames : animations) {
        for (const AnimFrame& f : frames) {
            for (uint16_t v : {f.x, f.y, f.w, f.h})
                w.u16(v);
            for (float v : {f.uL, f.vT, f.uR, f.vB})
                w.f32(v);
        }
    }
    return w.take();
}

// A list of one element of kind with the body the caller fills (pass mask
// 1, opaque white colour, a texture and, when named, an animation), on a
// joint whose offset is jointOffset.
inline EflWriter simpleList(uint8_t kind, const std::function<void(EflRecord&)>& fill, bool withAnim = true,
                            std::array<float, 3> jointOffset = {0, 0, 0}, uint32_t elements = 1)
{
    EflWriter w;
    EflRecord def(112);
    for (uint32_t k = 0; k < 3; ++k)
        def.f32(8 + 8 * k, 1.0f).f32(32 + 4 * k, jointOffset[k]);
    w.joints.push_back(w.addRecord(def));
    for (uint32_t e = 0; e < elements; ++e) {
        EflRecord common = EflRecord::common("", "", "");
        common.u32(0, 0xFFFFFFFF).u32(4, 0xFFFFFFFF);
        EflRecord body(simple_body::kSize0);
        body.u8(0, 1).u32(simple_body::kColour, 0xFFFFFFFF).path(simple_body::kTexturePath, "tex\\a");
        if (withAnim)
            body.path(simple_body::kAnimPath, "effect\\anim");
        fill(body);
        w.elements.push_back({0, kind, 0, 0, w.addRecord(common), w.addRecord(body), 0, 0});
    }
    return w;
}

// The resources, the draw list under a camera at (0, 0, 100) looking down
// -z (perspective, near 1, far 1000) and the primitive system.
class SimpleScene {
public:
    explicit SimpleScene(const std::string& folder) : mFolder(folder)
    {
        mpResources = new sResource();
        mpResources->setRootDirectory(folder.c_str());
        mpResources->setForceBackGround(false);
        mpTexture = mpResources->createPlaceholder(&rTexture::DTI(), "tex\\a", 0, 2);
        mSystem.mEffectFpsEnable = true;
        mSystem.mEffectFps = 60.0f;
    }
    ~SimpleScene()
    {
        mpTexture->release();
        delete mpResources;
    }

    void writeAnimation(const std::vector<std::vector<AnimFrame>>& animations)
    {
        EanWriter anim;
        anim.data = animationData(animations);
        write("nativePCVosk/effect/anim.ean", anim.build());
    }
    void write(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = std::filesystem::path(mFolder) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // A list loaded from bytes (the caller's reference); null when refused.
    static rEffectList* listOf(const std::vector<uint8_t>& bytes)
    {
        auto* list = new rEffectList;
        if (!loadFrom(*list, bytes)) {
            list->release();
            return nullptr;
        }
        return list;
    }
    static rVertices* verticesOf(const std::vector<std::array<float, 3>>& points)
    {
        VtsWriter v;
        v.vertices = points;
        auto* out = new rVertices;
        if (!loadFrom(*out, v.build())) {
            out->release();
            return nullptr;
        }
        return out;
    }

    sEffect mSystem;

private:
    std::string mFolder;
    sResource* mpResources = nullptr;
    cResource* mpTexture = nullptr;
};

// One draw list with a camera and the primitive system's recorder for it.
class SimpleView {
public:
    explicit SimpleView(sPrimitive& primitives) : mPrimitives(primitives)
    {
        mTags.resize(64);
        mList.beginList(mTags.data(), uint32_t(mTags.size()));
        KxMatrix44 view, projection;
        view.lookAt({0, 0, 100}, {0, 0, 0}, {0, 1, 0});
        projection.setPerspective(1.0f, 1000.0f, 1.0f, 1.0f);
        mList.setCamera(view, projection, {0, 0, 1280, 720}, 1000.0f);
    }
    cPrim& prim() { return *mPrimitives.getPrim(mList.getWorkerNo()); }
    // The tags one draw of unit recorded.
    std::vector<PrimTag> draw(uSimpleEffect& unit)
    {
        cPrim& p = prim();
        if (p.getLayerNum() == 0)
            p.pushLayer(1);
        const uint32_t before = p.getTagList().getTopNum();
        unit.draw(&mList);
        std::vector<PrimTag> out;
        for (uint32_t i = before; i < p.getTagList().getTopNum(); ++i)
            out.push_back(*mPrimitives.getTagManager()->getTag(p.getTagList().getTopKeys()[i].mTag));
        return out;
    }
    cDraw& list() { return mList; }

private:
    sPrimitive& mPrimitives;
    std::vector<cDraw::Tag> mTags;
    cDraw mList;
};

} // namespace kx::test
