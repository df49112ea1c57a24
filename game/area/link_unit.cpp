#include "game/area/link_unit.h"

KX_DTI_DEFINE(cLinkUnit, KxObject, 0, 0)
