#include "engine/network/platform/net_lobby_info.h"

bool readLobbyInfo(uint64_t, LobbyInfo&)
{
    return false;
}
