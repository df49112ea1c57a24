#include "engine/collision/collision_resource.h"

KX_DTI_DEFINE(rCollision, cResource, 0, 0)

rCollision::rCollision()
{
    setAttr(kAttr);
}
