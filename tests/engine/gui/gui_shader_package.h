#pragma once
#include <cstdint>
#include <memory>

#include "engine/gui/gui_draw.h"
#include "engine/render/shader_system.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

// The GUI's shader objects in a package, and a cached program for both
// techniques that keeps the constant block, the texture and both switches
// in each draw's shader block (in that order).
struct GUIShaderPackage {
    uint32_t layout = 0, technique[2] = {}, block = 0, texture = 0, pixel = 0, pixelOption[5] = {}, sampling = 0,
             samplingOption[3] = {};
    kx::test::ShaderPackageBuilder builder;
    std::unique_ptr<sShader2> shaders;

    GUIShaderPackage()
    {
        using nGUI::Draw;
        auto& b = builder;
        layout = b.layout(Draw::kVertexLayout, 2);
        technique[0] = b.technique(Draw::kTechnique2D, {rShader2::Pass{}});
        technique[1] = b.technique(Draw::kTechnique3D, {rShader2::Pass{}});
        block = b.buffer(Draw::kConstantBlock, Draw::kConstantFloats);
        texture = b.texture(Draw::kTextureParam);
        pixel = b.function(Draw::kPixelSwitch);
        for (uint32_t i = 1; i < 5; ++i)
            pixelOption[i] = b.function(Draw::kPixelOptions[i]);
        sampling = b.function(Draw::kTextureSwitch);
        for (uint32_t i = 1; i < 3; ++i)
            samplingOption[i] = b.function(Draw::kTextureOptions[i]);
        shaders = std::make_unique<sShader2>(b.build(), false);
        const uint32_t layouts[5] = {b.id(layout), 0, 0, 0, 0};
        const uint32_t ids[2] = {b.id(technique[0]), b.id(technique[1])};
        const uint32_t kept[4] = {block, texture, pixel, sampling};
        kx::test::cacheTechniquePrograms(*shaders, 0, ids, layouts, kept);
    }
    uintptr_t defaultOf(uint32_t index) const { return shaders->getDefaults()[index].mValue; }
};
