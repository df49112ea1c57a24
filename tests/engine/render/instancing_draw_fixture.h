#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/instancing_from_matrices.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "engine/render/vertex_buffer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

// A render system in a frame, a package with the instancing objects and a
// technique whose programs exist for the plain and the instancing layouts,
// and draw lists looking down -z from the origin with a model's buffers
// bound. objects() is an instancing object with groups added by the test.
class InstancingDraw : public kx::test::RenderFixture {
protected:
    static constexpr uint32_t kListNum = 8;

    explicit InstancingDraw(uint32_t vertexBytes = 8u << 20)
    {
        auto& b = mBuilder;
        b.padTo(8);
        b.buffer("CBInstancing", 4);
        mLayout = b.layout("IInstance", 4);
        for (const char* name : {"SInstancing", "FInstancing", "SInstanceParam", "FInstanceParam", "SInstanceFade",
                                 "FInstanceFade", "SBillboard", "FBillboard", "SBillboardUV", "FBillboardUVFixed"})
            b.function(name);
        b.buffer("CBBillboard", 20);
        b.buffer("CBBillboardAtlas", 12);
        b.texture("tInstanceFadePattern");
        b.texture("tBillboard");
        mTechnique = b.technique("TInstanced", {rShader2::Pass{}});
        mShaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(16u << 20);
        render().createDynamicBuffers(vertexBytes, 1u << 16);
        frame();
        render().beginFrame();
        mCache = new rShaderPackage;
        mShaders->setExtraCache(0, mCache);
        mVertices = new nDraw::VertexBuffer(1024);
        mIndices = new nDraw::IndexBuffer(256);
        for (uint32_t i = 0; i < kListNum; ++i) {
            mTags[i].resize(1u << 15);
            begin(i);
        }
        allow(0);
        allow(mBuilder.id(mLayout));
    }
    ~InstancingDraw() override
    {
        mShaders->setExtraCache(0, nullptr);
        mCache->release();
        mVertices->release();
        mIndices->release();
        render().endFrame();
    }
    // List i, begun, with the model's buffers, the technique and a camera
    // at eye looking down -z.
    void begin(uint32_t i, KxVector3 eye = {0, 0, 0})
    {
        cDraw& list = mLists[i];
        list.beginList(mTags[i].data(), uint32_t(mTags[i].size()));
        KxMatrix44 view, projection;
        view.lookAt(eye, {eye.x, eye.y, eye.z - 1}, {0, 1, 0});
        projection.setPerspective(1.0f, 100000.0f, 1.5707964f, 1.0f);
        list.setCamera(view, projection, {0, 0, 256, 256}, 100000.0f);
        list.setLayerMask(1);
        list.setTechniqueId(mBuilder.id(mTechnique));
        list.setIndexBuffer(mIndices);
        list.setVertexStream(mVertices, 32, 0);
    }
    void allow(uint32_t instanceLayout)
    {
        for (uint32_t materialKey : {mLists[0].getState().materialKey, 0u}) {
            const uint32_t layouts[5] = {0, instanceLayout, 0, 0, materialKey};
            uint32_t check = 0;
            const uint32_t key = mShaders->makeShaderKey(mBuilder.id(mTechnique), 0, mShaders->getDefaults(), layouts,
                                                         mLists[0].getState().targetFormats, &check);
            if (!mCache->findShader(key, check))
                mCache->addProgram(key, check, nDraw::ShaderProgram::create({}, {}), {});
        }
    }
    // The instanced draws among list i's tags, in order.
    std::vector<const cDraw::InstancedDrawCommand*> instancedDraws(uint32_t i = 0)
    {
        std::vector<const cDraw::InstancedDrawCommand*> out;
        for (const cDraw::Tag& tag : mLists[i].getTags()) {
            const void* command = render().getCommand(tag.mValue);
            const uint32_t kind = command ? *static_cast<const uint32_t*>(command) >> cDraw::kKindShift & 0xF : 0;
            if (kind == cDraw::KIND_DRAW_INDEXED_INSTANCED)
                out.push_back(static_cast<const cDraw::InstancedDrawCommand*>(command));
        }
        return out;
    }
    // The per-instance vertex i of a record.
    const float* instanceVertex(const cInstancingCulling::DrawRecord& record, uint32_t i)
    {
        const auto* base = static_cast<const std::byte*>(render().getVertexLock()) + record.mVertexOffset;
        return reinterpret_cast<const float*>(base + i * cInstancingCulling::kVertexStride);
    }

    kx::test::ShaderPackageBuilder mBuilder;
    uint32_t mLayout = 0;
    uint32_t mTechnique = 0;
    std::unique_ptr<sShader2> mShaders;
    rShaderPackage* mCache = nullptr;
    nDraw::VertexBuffer* mVertices = nullptr;
    nDraw::IndexBuffer* mIndices = nullptr;
    std::vector<cDraw::Tag> mTags[kListNum];
    cDraw mLists[kListNum];
};

inline KxMatrix44 instanceAt(float x, float y, float z)
{
    KxMatrix44 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}
