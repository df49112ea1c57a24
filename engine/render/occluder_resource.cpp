#include "engine/render/occluder_resource.h"

KX_DTI_DEFINE(rOccluder, cResource, 0, 0)

rOccluder::rOccluder() = default;

rOccluder::~rOccluder() = default;
