#include "game/game_systems/resident_systems.h"

#include "engine/core/object/assert.h"
#include "game/achievement/account_manager.h"
#include "game/achievement/door_hit_zone.h"
#include "game/achievement/game_presence.h"
#include "game/game_systems/system_factory.h"
#include "game/gui/guide_manager_gui.h"
#include "game/lumo/lumo_access_manager.h"
#include "game/lumo/lumo_texture_manager.h"
#include "game/lumo/rest_server_access.h"
#include "game/network/network_error_manage.h"
#include "game/network/ranking_manager.h"
#include "game/network/session_manager.h"
#include "game/network/session_manager_sub.h"
#include "game/network/voice_chat_manager.h"

KX_DTI_DEFINE(cResidentData, KxObject, 0, 0)
KX_DTI_DEFINE(sResidentSystems, cSystem, 0, 0)

sResidentSystems* sResidentSystems::mpInstance = nullptr;

namespace {

constexpr const char* kSourcePath = "game\\game_systems\\sResidentSystems";

template <class T>
void create(tsl::unique_ptr<T>& member)
{
    member.reset(nSystemFactory::create<T>());
}

} // namespace

sResidentSystems::sResidentSystems()
{
    if (mpInstance)
        assertFailed(kSourcePath, 63, "%s(%d): sResidentSystemsインスタンスはすでに存在します。", kSourcePath, 63);
    mpInstance = this;
    create(mpData);
    create(mpAccountManager);
    mpAccountManager->reset();
    create(mpGuideManagerGUI);
    mpGuideManagerGUI->reset();
    create(mpGamePresence);
    create(mpNetworkErrorManage);
    create(mpSessionManager);
    mpSessionManager->start();
    create(mpSessionManagerSub);
    mpSessionManagerSub->start();
    create(mpVoiceChatManager);
    mpVoiceChatManager->start();
    create(mpRankingManager);
    mpRankingManager->start();
    create(mpLumoAccessManager);
    create(mpLumoTextureManager);
    mpLumoTextureManager->startup();
    create(mpRESTServerAccess);
    create(mpDoorHitZone);
    mpDoorHitZone->reset();
}

sResidentSystems::~sResidentSystems()
{
    if (!mpInstance)
        assertFailed(kSourcePath, 112, "%s(%d): sResidentSystemsインスタンスはすでに破棄されています。", kSourcePath,
                     112);
    mpSessionManager->shutdown();
    mpSessionManagerSub->shutdown();
    mpRankingManager->shutdown();
    mpInstance = nullptr;
    mpDoorHitZone.reset();
    mpRESTServerAccess.reset();
    mpLumoTextureManager.reset();
    mpLumoAccessManager.reset();
    mpRankingManager.reset();
    mpVoiceChatManager.reset();
    mpSessionManagerSub.reset();
    mpSessionManager.reset();
    mpNetworkErrorManage.reset();
    mpGamePresence.reset();
    mpGuideManagerGUI.reset();
    mpAccountManager.reset();
    mpData.reset();
}

void sResidentSystems::move()
{
    mpData->step();
    cSystem* const systems[] = {mpAccountManager.get(),     mpGuideManagerGUI.get(),  mpGamePresence.get(),
                                mpNetworkErrorManage.get(), mpSessionManager.get(),   mpSessionManagerSub.get(),
                                mpVoiceChatManager.get(),   mpRankingManager.get(),   mpLumoAccessManager.get(),
                                mpLumoTextureManager.get(), mpRESTServerAccess.get(), mpDoorHitZone.get()};
    for (cSystem* system : systems) {
        if (system)
            system->move();
    }
}
