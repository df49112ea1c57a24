#include "game/lumo/rest_server_access.h"

KX_DTI_DEFINE(sRESTServerAccess, cSystem, 0, 0)
