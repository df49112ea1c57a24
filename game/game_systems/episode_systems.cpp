#include "game/game_systems/episode_systems.h"

#include "engine/core/object/assert.h"
#include "game/game_systems/system_factory.h"

KX_DTI_DEFINE(cEpisodeData, KxObject, 0, 0)
KX_DTI_DEFINE(sEpisodeSystems, cSystem, 0, 0)

sEpisodeSystems* sEpisodeSystems::mpInstance = nullptr;

namespace {

constexpr const char* kSourcePath = "game\\game_systems\\sEpisodeSystems";

} // namespace

sEpisodeSystems::sEpisodeSystems()
{
    if (mpInstance)
        assertFailed(kSourcePath, 45, "%s(%d): sEpisodeSystemsインスタンスはすでに存在します。", kSourcePath, 45);
    mpInstance = this;
    mpData.reset(nSystemFactory::create<cEpisodeData>());
}

sEpisodeSystems::~sEpisodeSystems()
{
    if (!mpInstance)
        assertFailed(kSourcePath, 64, "%s(%d): sEpisodeSystemsインスタンスはすでに破棄されています。", kSourcePath, 64);
    mpInstance = nullptr;
    mpData.reset();
}

void sEpisodeSystems::move()
{
    mpData->step();
}
