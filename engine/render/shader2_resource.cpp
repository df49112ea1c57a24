#include "engine/render/shader2_resource.h"

KX_DTI_DEFINE(rShader2, cResource, 0, 0)

rShader2::rShader2() = default;

rShader2::~rShader2() = default;

const char* rShader2::getExtension()
{
    return "kfx";
}
