#include "engine/render/shadow_system.h"

#include <algorithm>

#include "engine/framework/camera_system.h"
#include "engine/render/draw.h"
#include "engine/render/shadow.h"

KX_DTI_DEFINE(sShadow, cSystem, 0, 0)

sShadow* sShadow::mpInstance = nullptr;

namespace {

constexpr uint32_t kReservedNodes = 128;

} // namespace

sShadow::sShadow()
{
    mpInstance = this;
    mNodes.reserve(kReservedNodes);
}

sShadow::~sShadow()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sShadow::addNode(uShadow* unit)
{
    if (!unit)
        return;
    ScopedLock lock(*this);
    mNodes.push_back({unit});
}

void sShadow::removeNode(uShadow* unit)
{
    if (!unit)
        return;
    ScopedLock lock(*this);
    const auto it = std::find_if(mNodes.begin(), mNodes.end(), [unit](const Node& n) { return n.mpShadow == unit; });
    if (it != mNodes.end())
        mNodes.erase(it);
}

void sShadow::setupView(cDraw* list)
{
    const uint32_t view = list->getView() & 0xFF;
    if (view >= kViewNum || !sCamera::mpInstance)
        return;
    const sCamera::Viewport& viewport = sCamera::mpInstance->getViewport(view);
    if (!viewport.mVisible || !viewport.mpCamera || !(mManagementEnable || mContinuousShadowMapCacheValidation))
        return;
    for (const Node& node : mNodes) {
        if (node.mpShadow)
            node.mpShadow->setupView(view);
    }
}
