// A simple effect from fuzzed element, vertices and animation bytes: the
// element's body (as a billboard, polygon or size billboard, or the kind
// the first byte names), a "vts" file and an "ean" data block go through
// set-up, 30 moves and every draw routine.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/simple_effect.h"
#include "engine/effect/vertices.h"
#include "engine/framework/resource_system.h"
#include "engine/render/draw.h"
#include "engine/render/prim.h"
#include "engine/render/primitive_system.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/efl_writer.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint32_t u8() { return at < size ? data[at++] : 0; }
    std::vector<uint8_t> take(size_t n)
    {
        n = std::min(n, size - at);
        std::vector<uint8_t> out(data + at, data + at + n);
        at += n;
        return out;
    }
};

// The folder the animation file is written to, made once.
const std::string& folder()
{
    static const std::string path = [] {
        char name[] = "/tmp/simple_effect_fuzz_XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return path;
}

template <class R>
bool loadBytes(R& resource, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 15)
        return 0;
    static sEffect* system = new sEffect;
    static sPrimitive* primitives = new sPrimitive(1u << 20, 48 * 1024);
    static sResource* resources = [] {
        auto* r = new sResource();
        r->setRootDirectory(folder().c_str());
        r->setForceBackGround(false);
        return r;
    }();
    system->mEffectFpsEnable = true;

    Reader in{data, size};
    static constexpr uint8_t kKinds[4] = {0, 2, 20, 0};
    const uint32_t selector = in.u8();
    const uint8_t kind = selector < 0xF0 ? kKinds[selector & 3] : uint8_t(selector & 0x1F);
    const uint32_t modes = in.u8();
    const uint32_t bodySize = in.u8() | in.u8() << 8;
    const std::vector<uint8_t> body = in.take(bodySize);
    const uint32_t vtsSize = in.u8() | in.u8() << 8;
    const std::vector<uint8_t> vts = in.take(vtsSize);
    const std::vector<uint8_t> anim = in.take(size);

    // The animation: the "ean" header around the remaining bytes.
    kx::test::ByteWriter ean;
    ean.bytes("EAN", 4);
    ean.u32(0x20120224);
    ean.u32(uint32_t(anim.size()));
    ean.u32(0);
    ean.bytes(anim.data(), anim.size());
    const std::vector<uint8_t> eanBytes = ean.take();
    const std::string dir = folder() + "/nativePCVosk/effect";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    if (FILE* f = std::fopen((dir + "/anim.ean").c_str(), "wb")) {
        std::fwrite(eanBytes.data(), 1, eanBytes.size(), f);
        std::fclose(f);
    }

    kx::test::EflWriter w;
    kx::test::EflRecord def(112);
    w.joints.push_back(w.addRecord(def));
    kx::test::EflRecord common = kx::test::EflRecord::common("", "", "");
    kx::test::EflRecord element(uint32_t(body.size()));
    for (uint32_t i = 0; i < body.size(); ++i)
        element.u8(i, body[i]);
    element.path(304, "effect\\anim");
    w.elements.push_back({0, kind, 0, 0, w.addRecord(common), w.addRecord(element), 0, 0});
    auto* list = new rEffectList;
    auto* vertices = new rVertices;
    if (loadBytes(*list, w.build())) {
        uSimpleEffect unit;
        unit.setState(cUnit::STATE_ACTIVE);
        unit.setEffectFlag(uSimpleEffect::EF_TEXTURE_OMIT, modes & 1);
        unit.setEffectFlag(uSimpleEffect::EF_VB_INVALID, modes & 2);
        unit.setEffectFlag(uSimpleEffect::EF_EVENT, modes & 4);
        unit.setOfsInvalidMode(modes & 8);
        unit.setResource(list);
        if (loadBytes(*vertices, vts))
            unit.setVertices(vertices);
        unit.setListNo(modes >> 4);
        std::vector<cDraw::Tag> tags(256);
        cDraw draw;
        draw.beginList(tags.data(), uint32_t(tags.size()));
        primitives->resetFrame();
        cPrim* prim = primitives->getPrim(0);
        prim->pushLayer(1);
        prim = primitives->setupPrim(&draw, unit.getPass(), &unit);
        for (int i = 0; i < 30; ++i) {
            unit.move();
            unit.draw(&draw);
        }
        void (uSimpleEffect::*routines[])(cDraw*, cPrim*) = {
            &uSimpleEffect::drawBillboards,          &uSimpleEffect::drawPivotBillboards,
            &uSimpleEffect::drawWorldPolygons,       &uSimpleEffect::drawFacingPolygons,
            &uSimpleEffect::drawSizeBillboards,      &uSimpleEffect::drawPivotSizeBillboards,
            &uSimpleEffect::drawFadedBillboards,     &uSimpleEffect::drawFadedPivotBillboards,
            &uSimpleEffect::drawFadedWorldPolygons,  &uSimpleEffect::drawFadedFacingPolygons,
            &uSimpleEffect::drawFadedSizeBillboards, &uSimpleEffect::drawFadedPivotSizeBillboards,
        };
        for (auto routine : routines)
            (unit.*routine)(&draw, prim);
    }
    vertices->release();
    list->release();
    (void)resources;
    return 0;
}
