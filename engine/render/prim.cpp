#include "engine/render/prim.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/draw.h"

uint32_t cPrim::depthKey(const KxVector3& p) const
{
    if (mDrawMode == kDepthPassA || mDrawMode == kDepthPassB) {
        const cDraw* list = mCurrentList != 0 && mCurrentList < mLists.size() ? mLists[mCurrentList].mpDraw : nullptr;
        if (!list)
            return 0;
        const KxMatrix44& v = *list->getViewMatrix();
        const float depth = -(p.x * v.m[0][2] + p.y * v.m[1][2] + p.z * v.m[2][2] + v.m[3][2]);
        // Clamped before truncation, so no distance overflows the integer.
        return uint32_t(std::clamp(std::isnan(depth) ? 0.0f : depth, 0.0f, float(kMaxViewDepth)));
    }
    const float distance = mSortPlane.x * p.x + mSortPlane.y * p.y + mSortPlane.z * p.z + mSortPlane.w;
    const float limited = std::clamp(std::isnan(distance) ? 0.0f : distance, float(std::numeric_limits<int32_t>::min()),
                                     float(kMaxPlaneDistance));
    return uint32_t(int32_t(limited));
}
