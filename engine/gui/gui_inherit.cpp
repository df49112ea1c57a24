#include "engine/gui/gui_inherit.h"

#include <cmath>

namespace nGUI {

RowLengths rowLengths(const KxMatrix44& parent)
{
    RowLengths out;
    for (int r = 0; r < 3; ++r) {
        const float* m = parent.m[r];
        out.row[r] = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
    }
    return out;
}

KxMatrix44 inheritRotation(const KxMatrix44& parent, const RowLengths& lengths, bool rotation, bool position)
{
    KxMatrix44 frame = KxMatrix44::IDENTITY;
    if (rotation) {
        for (int r = 0; r < 3; ++r) {
            // One test per row keeps the four divisions together.
            const float length = lengths.row[r] < 1.1920929e-7f ? 1.0f : lengths.row[r];
            for (int c = 0; c < 4; ++c)
                frame.m[r][c] = parent.m[r][c] / length;
        }
    }
    if (position) {
        for (int c = 0; c < 3; ++c)
            frame.m[3][c] = parent.m[3][c];
        frame.m[3][3] = 1.0f;
    }
    return frame;
}

InheritedScale inheritScale(const RowLengths& lengths, float screenX, float screenY, bool is3D, uint32_t modes,
                            const KxVector4& own)
{
    float s[3] = {lengths.row[0], lengths.row[1], lengths.row[2]};
    if (!is3D) {
        s[0] /= screenX;
        s[1] /= screenY;
    }
    const float o[3] = {own.x, own.y, own.z};
    float t[3], z[3];
    for (int k = 0; k < 3; ++k) {
        const uint32_t mode = (modes >> (2 * k)) & 3;
        t[k] = (mode & 1) ? s[k] : 1.0f;
        z[k] = (mode & 2) ? o[k] * s[k] : o[k];
    }
    return {KxVector4(t[0], t[1], t[2], 1.0f), KxVector4(z[0], z[1], z[2], 1.0f)};
}

KxMatrix44 composeWorld(KxMatrix44 local, const KxMatrix44& frame, const InheritedScale& scale, float screenX,
                        float screenY, bool is3D)
{
    const float size[3] = {scale.size.x, scale.size.y, scale.size.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            local.m[r][c] *= size[r];
    local.m[3][0] *= scale.position.x * (is3D ? 1.0f : screenX);
    local.m[3][1] *= scale.position.y * (is3D ? 1.0f : screenY);
    local.m[3][2] *= scale.position.z;
    KxMatrix44 world = local * frame;
    if (!is3D)
        for (int c = 0; c < 4; ++c) {
            world.m[0][c] *= screenX;
            world.m[1][c] *= screenY;
        }
    return world;
}

} // namespace nGUI
