#include "game/game_systems/stage_systems.h"

#include "engine/core/object/assert.h"
#include "game/game_systems/system_factory.h"

KX_DTI_DEFINE(cStageData, KxObject, 0, 0)
KX_DTI_DEFINE(sStageSystems, cSystem, 0, 0)

sStageSystems* sStageSystems::mpInstance = nullptr;

namespace {

constexpr const char* kSourcePath = "game\\game_systems\\sStageSystems";

} // namespace

sStageSystems::sStageSystems()
{
    if (mpInstance)
        assertFailed(kSourcePath, 45, "%s(%d): sStageSystemsインスタンスはすでに存在します。", kSourcePath, 45);
    mpInstance = this;
    mpData.reset(nSystemFactory::create<cStageData>());
}

sStageSystems::~sStageSystems()
{
    if (!mpInstance)
        assertFailed(kSourcePath, 64, "%s(%d): sStageSystemsインスタンスはすでに破棄されています。", kSourcePath, 64);
    mpInstance = nullptr;
    mpData.reset();
}

void sStageSystems::move()
{
    mpData->step();
}
