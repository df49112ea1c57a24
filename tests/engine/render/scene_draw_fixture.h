#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"
#include "engine/render/draw.h"
#include "engine/render/scene_params.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "tests/engine/framework/manual_clock.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

// A scene over a unit system and a render system, and a draw list over a
// shader package that the test fills first (package(), then start()).
class SceneDrawFixture : public kx::test::RenderFixture {
protected:
    SceneDrawFixture()
    {
        mMain = std::make_unique<sMain>();
        mMain->setClock(mClock);
        mUnits = std::make_unique<sUnit>(49, 64);
        scene = std::make_unique<sScene>(64);
    }
    ~SceneDrawFixture() override
    {
        scene.reset();
        mUnits.reset();
        mMain.reset();
    }
    kx::test::ShaderPackageBuilder& package() { return mBuilder; }
    // Fills the package with every block and switch the scene's draw
    // set-ups write, up to object 1400; the light block's defaults carry
    // 7.0 in every word.
    void packageSceneSetup()
    {
        using namespace nSceneParam;
        auto& b = mBuilder;
        b.padTo(LIGHT_COUNT_BLOCK);
        b.buffer("CBLightCount", 4);
        b.padTo(LIGHT_BLOCK);
        b.buffer("CBLight", kLightSlots * kLightSlotWords);
        b.at(LIGHT_BLOCK).mData.assign(kLightSlots * kLightSlotWords, std::bit_cast<uint32_t>(7.0f));
        // The switches and options are switch objects, whose defaults
        // carry their own index as id.
        auto isSwitch = [](uint32_t i) {
            return i == COLOR_SPACE_SWITCH || i == SRGB_OPTION || (i >= 1173 && i <= 1181) || i == SH_SWITCH ||
                   i == SH_OFF_OPTION || (i >= LIGHT_SWITCH && i <= 1358);
        };
        while (b.size() < 1400) {
            if (isSwitch(b.size()))
                b.function("sw" + std::to_string(b.size()));
            else
                b.padTo(b.size() + 1);
        }
    }
    // Builds the shader system from the package and begins the list.
    void start(uint32_t frameMemory = 1u << 20)
    {
        mShaders = std::make_unique<sShader2>(mBuilder.build(), false);
        render().createFrameMemory(frameMemory);
        mTags.resize(256);
        list.beginList(mTags.data(), uint32_t(mTags.size()));
    }
    // Links a scene object into a drawn line, active and drawn into every
    // view under draw mode 1.
    template <class T>
    T* add(T* unit)
    {
        mUnits->addBottom(0, unit, 0);
        unit->setState(cUnit::STATE_ACTIVE);
        unit->setDrawView(0x3FF);
        unit->setDrawMode(1);
        return unit;
    }
    const sShader2::Param& defaultOf(uint32_t slot) const { return mShaders->getDefaults()[slot]; }
    sUnit& units() { return *mUnits; }
    sMain& mainSystem() { return *mMain; }
    sShader2& shaders() { return *mShaders; }

private:
    ManualClock mClock;
    std::unique_ptr<sMain> mMain;
    std::unique_ptr<sUnit> mUnits;
    kx::test::ShaderPackageBuilder mBuilder;
    std::unique_ptr<sShader2> mShaders;
    std::vector<cDraw::Tag> mTags;

protected:
    // Declared last: the list goes before the shader system it reads.
    cDraw list;
    std::unique_ptr<sScene> scene;
};
