#include "engine/collision/node_info.h"

KX_DTI_DEFINE_RECORD(sCollision::ActiveNodeInfo, "sCollision::ActiveNodeInfo", KxObject, 0, 0,
                     KxDTIFor<sCollision::ActiveNodeInfo>)
KX_DTI_DEFINE_RECORD(sCollision::ColliderActiveNodeInfo, "sCollision::ColliderActiveNodeInfo",
                     sCollision::ActiveNodeInfo, 0, 0, KxDTIFor<sCollision::ColliderActiveNodeInfo>)
KX_DTI_DEFINE_RECORD(sCollision::ColliderPassiveNodeInfo, "sCollision::ColliderPassiveNodeInfo", KxObject, 0, 0,
                     KxDTIFor<sCollision::ColliderPassiveNodeInfo>)
