#pragma once
// The shader system the shader-file fuzz targets resolve names against: a
// small package built in memory over the fuzz render system (a layout, a
// switch with two options, a texture, two functions, a technique and a
// constant buffer), the same package the committed seeds were written for.
#include <memory>
#include <string>

#include "engine/core/object/crc32.h"
#include "engine/render/input_layout.h"
#include "engine/render/shader_system.h"
#include "fuzz/render_fuzz_setup.h"

namespace fuzz {

struct ShaderSetup {
    enum Object : uint32_t { NONE, LAYOUT, OPT_A, OPT_B, SWITCH, TEXTURE, VS, PS, TECHNIQUE, BUFFER, COUNT };
    std::unique_ptr<sShader2> shaders;

    ShaderSetup()
    {
        renderSetup();
        auto* package = new rShader2;
        package->mObjects.resize(COUNT);
        const auto set = [&](Object index, const char* name, uint32_t kind, std::initializer_list<uint16_t> children) {
            rShader2::Object& o = package->mObjects[index];
            o.mName = name;
            o.mKind = kind;
            o.mChildren = children;
            o.mContent = hashOf(name);
        };
        set(NONE, "$none", rShader2::KIND_OTHER, {});
        set(LAYOUT, "VertexLayout", rShader2::KIND_INPUT_LAYOUT, {});
        for (uint32_t i = 0; i < 2; ++i)
            package->mObjects[LAYOUT].mElements.push_back(nDraw::ElementDesc::make(1, 4, 0, 16 * i));
        set(OPT_A, "OptA", rShader2::KIND_SWITCH, {});
        set(OPT_B, "OptB", rShader2::KIND_SWITCH, {});
        set(SWITCH, "SwLight", rShader2::KIND_SWITCH, {OPT_A, OPT_B});
        set(TEXTURE, "tAlbedo", rShader2::KIND_TEXTURE, {});
        set(VS, "VSMain", rShader2::KIND_SWITCH, {SWITCH, TEXTURE});
        set(PS, "PSMain", rShader2::KIND_SWITCH, {SWITCH});
        set(TECHNIQUE, "TMain", rShader2::KIND_TECHNIQUE, {});
        rShader2::Pass pass;
        pass.mFunction[rShader2::STAGE_VERTEX] = id(package, VS);
        pass.mFunction[rShader2::STAGE_PIXEL] = id(package, PS);
        package->mObjects[TECHNIQUE].mPasses = {pass};
        set(BUFFER, "CBMaterial", rShader2::KIND_CBUFFER, {});
        package->mObjects[BUFFER].mSizeWords = 16;
        package->mObjects[BUFFER].mData.assign(16, 0);
        shaders = std::make_unique<sShader2>(package, false);
    }

    static uint32_t hashOf(const std::string& name) { return calcCrc32(name.c_str(), 0xFFFFFFFF) & 0xFFFFF; }
    static uint32_t id(const rShader2* package, uint32_t index)
    {
        return hashOf(package->mObjects[index].mName) << 12 | index;
    }
    uint32_t id(uint32_t index) const { return id(shaders->getPackage(), index); }
};

inline ShaderSetup& shaderSetup()
{
    static ShaderSetup setup;
    return setup;
}

} // namespace fuzz
