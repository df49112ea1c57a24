#include "game/network/voice_chat_manager.h"

KX_DTI_DEFINE(sVoiceChatManager, cSystem, 0, 0)

void sVoiceChatManager::start() {}
