#include "engine/render/shader_system.h"

#include <iterator>

#include "engine/framework/area.h"

KX_DTI_DEFINE(sShader2, cSystem, 0, 0)

sShader2* sShader2::mpInstance = nullptr;

namespace {

constexpr const char* kPlatformNames[] = {"DX9", "DX9",       "DX9",  "DX10", "DX101", "DX11", "X360",
                                          "PS3", "Undefined", "VITA", "CAFE", "PS4",   "XB1"};

// Areas name their shader archives after the shader system's platform.
const char* areaPlatformName()
{
    return sShader2::mpInstance ? sShader2::mpInstance->getPlatformName(-1)
                                : kPlatformNames[sShader2::kPlatformWithoutRender];
}

[[maybe_unused]] const bool kAreaPlatformRegistered = (cArea::setShaderPlatformNameSource(&areaPlatformName), true);

} // namespace

sShader2::sShader2()
{
    mpInstance = this;
}

sShader2::~sShader2()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

uint32_t sShader2::getPlatform()
{
    return kPlatformWithoutRender;
}

const char* sShader2::getPlatformName(int32_t platform)
{
    const int64_t p = platform == -1 ? int64_t(getPlatform()) : int64_t(platform);
    if (p < 0 || p >= int64_t(std::size(kPlatformNames)))
        return "Undefined";
    return kPlatformNames[p];
}
