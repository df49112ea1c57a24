#include "engine/effect/particle_camera.h"

#include <cfloat>
#include <cmath>

#include "engine/render/draw.h"

namespace {

KxVector3 crossOf(const KxVector3& a, const KxVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Unit length, or as it is when shorter than FLT_EPSILON.
KxVector3 unitOrSame(const KxVector3& v)
{
    const float length = std::sqrt(v.dot(v));
    return length < FLT_EPSILON ? v : KxVector3{v.x / length, v.y / length, v.z / length};
}

bool isZero(const KxVector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

KxVector3 rowOf(const KxMatrix44& m, int r)
{
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

} // namespace

uint32_t blendKindToScenePass(uint32_t kind)
{
    static constexpr uint32_t kPass[4] = {17, 23, 19, 15};
    return kind < 4 ? kPass[kind] : 17;
}

KxVector4 getDrawViewPosition(const cDraw* list)
{
    const KxVector3* eye = list ? list->getEyePosition() : nullptr;
    return eye ? KxVector4{eye->x, eye->y, eye->z, 0.0f} : KxVector4{0.0f, 0.0f, 0.0f, 0.0f};
}

KxMatrix44 getDrawViewMatrix(const cDraw* list)
{
    const KxMatrix44* m = list ? list->getInverseViewMatrix() : nullptr;
    return m ? *m : KxMatrix44::IDENTITY;
}

KxVector4 getDrawViewTranslation(const cDraw* list)
{
    return getDrawViewMatrix(list).getRow(3);
}

void lockBasisAxis(KxMatrix44& m, uint32_t mode)
{
    const KxVector3 r0 = rowOf(m, 0), r1 = rowOf(m, 1), r2 = rowOf(m, 2);
    const KxVector3 xw{1, 0, 0}, yw{0, 1, 0}, zw{0, 0, 1};
    KxVector3 x, y, z;
    switch (mode) {
        case 2:
        case 6: {
            x = xw;
            const KxVector3 test = crossOf(xw, r1);
            if (!isZero(test)) {
                z = unitOrSame(test);
                y = unitOrSame(crossOf(z, xw));
            } else {
                y = unitOrSame(crossOf(r2, xw));
                z = unitOrSame(crossOf(xw, y));
            }
            break;
        }
        case 3:
        case 7: {
            y = yw;
            const KxVector3 test = crossOf(r0, yw);
            if (!isZero(test)) {
                z = unitOrSame(test);
                x = unitOrSame(crossOf(yw, z));
            } else {
                x = unitOrSame(crossOf(yw, r2));
                z = unitOrSame(crossOf(x, yw));
            }
            break;
        }
        case 4:
        case 8: {
            z = zw;
            const KxVector3 test = crossOf(r1, zw);
            if (!isZero(test)) {
                x = unitOrSame(test);
                y = unitOrSame(crossOf(zw, x));
            } else {
                y = unitOrSame(crossOf(zw, r0));
                x = unitOrSame(crossOf(y, zw));
            }
            break;
        }
        default:
            return;
    }
    m.setRow(0, {x, 0.0f});
    m.setRow(1, {y, 0.0f});
    m.setRow(2, {z, 0.0f});
}

void composeParticleState(ParticleState& out, uint32_t texture, uint32_t animFlags, uint32_t drawFlags)
{
    uint32_t state = (out.state & 0x03FF001Fu) | (texture & 0x7FF) << 5;
    state |= (animFlags & 0x100) ? 1u << 26 : 0u;
    state |= (animFlags & 0x200) ? 1u << 27 : 0u;
    state |= (animFlags & 0x1000) ? 1u << 28 : 0u;
    out.state = state;
    out.drawFlags = drawFlags;
}
