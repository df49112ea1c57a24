// The simple effect's draw: one quad per visible particle straight into the
// primitive system, billboards expanded by the shader from their centre and
// corner offsets, polygons as finished world-space corners.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effect/effect_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/particle_camera.h"
#include "engine/effect/simple_effect.h"
#include "engine/framework/little_endian.h"
#include "engine/math/float_convert.h"
#include "engine/render/draw.h"
#include "engine/render/prim.h"
#include "engine/render/prim_tag.h"
#include "engine/render/primitive_system.h"

namespace le = nLittleEndian;

namespace {

constexpr uint32_t kVertexSize = 32;
constexpr uint32_t kQuadBytes = 4 * kVertexSize;
// Body fields the draw reads.
constexpr uint32_t kVertexWord = 12;
constexpr uint32_t kFadeRecord = 62;
constexpr uint32_t kPivot = 96;
constexpr uint32_t kOrientation = 416;
constexpr uint32_t kCornerScales = 480;
// Billboards carry this bit in their flags word: the shader expands them.
constexpr uint32_t kBillboardLayout = 0x400000;
constexpr uint32_t kMaterialMask = 0x3FFu << 16;
// Angle in 1/4096 turns per radian.
constexpr float kAngleSteps = 651.8986f;
constexpr int32_t kMaxKey = 0x7FFE;
// Bytes 24-30 of a polygon vertex carry nothing; they are written as zero.
constexpr uint8_t kUnusedByte = 0;

void putF32(uint8_t* at, float v)
{
    le::writeF32(at, v);
}

int16_t angleCode(float angle)
{
    return int16_t(truncToInt32(angle * kAngleSteps));
}

uint32_t withAlpha(uint32_t colour, uint32_t alpha)
{
    return (colour & 0x00FFFFFFu) | (alpha & 0xFF) << 24;
}

} // namespace

struct uSimpleEffect::FadeRecord {
    uint16_t flags = 0;
    float d[4] = {};
};

bool uSimpleEffect::readFade(FadeRecord& out) const
{
    const uint32_t at = bodyU16(kFadeRecord);
    if (!at)
        return false;
    out.flags = uint16_t(bodyU16(at + 2));
    for (uint32_t i = 0; i < 4; ++i)
        out.d[i] = bodyF32(at + 16 + 4 * i);
    return true;
}

uint32_t uSimpleEffect::visibleAlpha(const Particle& p, const KxVector3& at, const KxVector3& camera,
                                     const FadeRecord* fade) const
{
    uint32_t alpha = p.mColour >> 24;
    if (!(p.mFlags & 1) || alpha == 0)
        return 0;
    const KxVector3 d = at - camera;
    const float squared = d.dot(d);
    float distance = 0.0f, limit = 0.0f;
    // Groups 9-15 cull by no distance, like group 8.
    if (sEffect::mpInstance && sEffect::mpInstance->getCullDistance(getCullingGroup(), distance, limit) &&
        squared > limit)
        return 0;
    if (!fade)
        return alpha;
    const float dist = std::sqrt(squared);
    const float* f = fade->d;
    if (dist <= f[0] || dist >= f[3])
        return 0;
    if (dist < f[1])
        alpha = (fade->flags & 0x4000) ? 0 : uint32_t(truncToInt32(float(alpha) * (dist - f[0]) / (f[1] - f[0])));
    else if (dist > f[2])
        alpha =
            (fade->flags & 0x8000) ? 0 : uint32_t(truncToInt32(float(alpha) * (1.0f - (dist - f[2]) / (f[3] - f[2]))));
    return alpha & 0xFF;
}

bool uSimpleEffect::recordQuad(cPrim* prim, const uint8_t (&vertices)[kQuadBytes], uint32_t header, uint32_t flags,
                               int32_t key)
{
    auto* v = static_cast<uint8_t*>(prim->getBuffer().reserve(kQuadBytes));
    if (!v)
        return false;
    std::memcpy(v, vertices, kQuadBytes);
    prim->getBuffer().commit();
    // A full tag list loses this primitive only; its vertices stay written.
    prim->recordTag(header, flags, std::min(key, kMaxKey), v, 4);
    return true;
}

bool isOutsideViewDepth(const cPrim* prim, const KxVector3& p)
{
    const cDraw* list = prim ? prim->getDraw() : nullptr;
    const KxMatrix44* m = list ? list->getViewProjectionMatrix() : nullptr;
    if (!m)
        return false;
    const float z = p.x * m->m[0][2] + p.y * m->m[1][2] + p.z * m->m[2][2] + m->m[3][2];
    const float w = p.x * m->m[0][3] + p.y * m->m[1][3] + p.z * m->m[2][3] + m->m[3][3] + 5e-7f;
    const float depth = z / w;
    return depth < 0.0f || depth > 1.0f;
}

void uSimpleEffect::draw(cDraw* list)
{
    if (!getEffectList() || getSleepMode() || !isElementReady() || (mUnitFlags & UF_REINIT) || !list)
        return;
    cPrim* prim = sPrimitive::mpInstance ? sPrimitive::mpInstance->setupPrim(list, mPass, this) : nullptr;
    if (!prim)
        return;
    cDraw* commands = prim->getDraw() ? prim->getDraw() : list;
    if (mBodyWord8) {
        if (auto* block = static_cast<uint8_t*>(commands->allocBlock(16))) {
            putF32(block, mPos.x);
            putF32(block + 4, mPos.y);
            putF32(block + 8, mPos.z);
            le::write32(block + 12, mBodyWord8);
            prim->setParam(0, block);
        }
    }
    const void* textures[3] = {};
    for (uint32_t i = 0; mpSide && i < 3; ++i)
        textures[i] = mpSide->mpTexture[i];
    prim->setTexture(textures[0], textures[1], textures[2]);
    if (textures[2]) {
        if (auto* block = static_cast<uint8_t*>(commands->allocBlock(16))) {
            putF32(block, mpSide->mValueA);
            putF32(block + 4, mpSide->mValueB);
            putF32(block + 8, mpSide->mValueC);
            putF32(block + 12, 0.0f);
            prim->setParam(2, block);
        }
    }
    switch (mDrawVariant) {
        case 0:
            drawBillboards(list, prim);
            break;
        case 1:
            drawPivotBillboards(list, prim);
            break;
        case 2:
            drawWorldPolygons(list, prim);
            break;
        case 3:
            drawFacingPolygons(list, prim);
            break;
        case 4:
            drawSizeBillboards(list, prim);
            break;
        case 5:
            drawPivotSizeBillboards(list, prim);
            break;
        case 6:
            drawFadedBillboards(list, prim);
            break;
        case 7:
            drawFadedPivotBillboards(list, prim);
            break;
        case 8:
            drawFadedWorldPolygons(list, prim);
            break;
        case 9:
            drawFadedFacingPolygons(list, prim);
            break;
        case 10:
            drawFadedSizeBillboards(list, prim);
            break;
        case 11:
            drawFadedPivotSizeBillboards(list, prim);
            break;
        default:
            break;
    }
}

void uSimpleEffect::drawBillboards(cDraw* list, cPrim* prim)
{
    drawBillboardVariant(list, prim, false, false, false);
}

void uSimpleEffect::drawPivotBillboards(cDraw* list, cPrim* prim)
{
    drawBillboardVariant(list, prim, true, false, false);
}

void uSimpleEffect::drawSizeBillboards(cDraw* list, cPrim* prim)
{
    drawBillboardVariant(list, prim, false, true, false);
}

void uSimpleEffect::drawPivotSizeBillboards(cDraw* list, cPrim* prim)
{
    drawBillboardVariant(list, prim, true, true, false);
}

void uSimpleEffect::drawFadedBillboards(cDraw* list, cPrim* prim)
{
    drawBillboardVariant(list, prim, false, false, true);
}

void uSimpleEffect::drawFadedPivotBillboards(cDraw* list, cPrim* prim)
{
    drawBillboardVariant(list, prim, true, false, true);
}

void uSimpleEffect::drawFadedSizeBillboards(cDraw* list, cPrim* prim)
{
    drawBillboardVariant(list, prim, false, true, true);
}

void uSimpleEffect::drawFadedPivotSizeBillboards(cDraw* list, cPrim* prim)
{
    drawBillboardVariant(list, prim, true, true, true);
}

void uSimpleEffect::drawWorldPolygons(cDraw* list, cPrim* prim)
{
    drawPolygonVariant(list, prim, false, false);
}

void uSimpleEffect::drawFacingPolygons(cDraw* list, cPrim* prim)
{
    drawPolygonVariant(list, prim, true, false);
}

void uSimpleEffect::drawFadedWorldPolygons(cDraw* list, cPrim* prim)
{
    drawPolygonVariant(list, prim, false, true);
}

void uSimpleEffect::drawFadedFacingPolygons(cDraw* list, cPrim* prim)
{
    drawPolygonVariant(list, prim, true, true);
}

void uSimpleEffect::drawBillboardVariant(cDraw* list, cPrim* prim, bool pivot, bool sized, bool faded)
{
    const KxVector3 base = basePosition();
    const KxVector4 eye = getDrawViewTranslation(list);
    const KxVector3 camera{eye.x, eye.y, eye.z};
    FadeRecord fade;
    const FadeRecord* fading = faded && readFade(fade) ? &fade : nullptr;
    const uint32_t material = (prim->mTexHandle & PrimTag::kTextureMask) << 16;
    const uint16_t word = uint16_t(bodyU32(kVertexWord));
    const int32_t px = int32_t(bodyU32(kPivot)), py = int32_t(bodyU32(kPivot + 4));
    for (const Particle* p = mpParticles; p; p = p->mpNext) {
        const KxVector3 at{base.x + p->mPos.x, base.y + p->mPos.y, base.z + p->mPos.z};
        const uint32_t alpha = visibleAlpha(*p, at, camera, fading);
        Frame frame;
        if (alpha == 0 || !getFrame(*p, frame) || isOutsideViewDepth(prim, at))
            continue;
        const int32_t key = prim->calcSortKey(at);
        if (key < 0)
            continue;
        // Texel corners, flipped and swapped by the state word (16-bit sums).
        uint16_t left = frame.x, right = uint16_t(frame.x + frame.w);
        uint16_t top = frame.y, bottom = uint16_t(frame.y + frame.h);
        if (p->mState & (1u << 26)) {
            left = uint16_t(frame.x + frame.w - 1);
            right = uint16_t(frame.x - 1);
        }
        if (p->mState & (1u << 27)) {
            top = uint16_t(frame.y + frame.h - 1);
            bottom = uint16_t(frame.y - 1);
        }
        uint16_t uv[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
        if (p->mState & (1u << 28)) {
            const uint16_t swapped[4][2] = {
                {uint16_t(right - 1), top}, {right, bottom}, {left, top}, {uint16_t(left + 1), bottom}};
            std::memcpy(uv, swapped, sizeof(uv));
        }
        // Corner offsets: x left/right, y top/bottom.
        int32_t xl, xr, yt, yb;
        if (!sized && !pivot) {
            xl = 128 - (frame.w >> 3);
            xr = 128 + (frame.w >> 3);
            yt = 128 + (frame.h >> 3);
            yb = 128 - (frame.h >> 3);
        } else if (!sized) {
            // Wide sums: the pivot is any 32-bit value of the element.
            xl = int32_t(128 + ((-int64_t(px)) >> 2));
            xr = int32_t(128 + ((int64_t(frame.w) - px) >> 2));
            yt = int32_t(128 - ((-int64_t(py)) >> 2));
            yb = int32_t(128 - ((int64_t(frame.h) - py) >> 2));
        } else if (!pivot) {
            xl = -(truncToInt32(p->mSize) >> 1);
            xr = truncToInt32(p->mSize) >> 1;
            yt = truncToInt32(p->mThird) >> 1;
            yb = -(truncToInt32(p->mThird) >> 1);
        } else {
            xl = truncToInt32(-p->mPair[0]);
            xr = truncToInt32(p->mSize - p->mPair[0]);
            yt = -truncToInt32(-p->mPair[1]);
            yb = -truncToInt32(p->mThird - p->mPair[1]);
        }
        const int32_t corner[4][2] = {{xl, yt}, {xr, yt}, {xl, yb}, {xr, yb}};
        const int16_t code = angleCode(p->mAngle);
        uint8_t quad[kQuadBytes];
        for (uint32_t i = 0; i < 4; ++i) {
            uint8_t* v = quad + i * kVertexSize;
            putF32(v, at.x);
            putF32(v + 4, at.y);
            putF32(v + 8, at.z);
            le::write32(v + 12, withAlpha(p->mColour, alpha));
            le::write16(v + 16, uv[i][0]);
            le::write16(v + 18, uv[i][1]);
            le::write16(v + 20, word);
            le::write16(v + 22, uint16_t(p->mValue - 32768));
            if (!sized) {
                le::write16(v + 24, uint16_t(truncToInt32(p->mSize * 256.0f - 32768.0f)));
                le::write16(v + 26, uint16_t((code & 0xFFF) - 32768));
                v[28] = uint8_t(corner[i][0]);
                v[29] = uint8_t(corner[i][1]);
                v[30] = uint8_t(uint32_t(truncToInt32(p->mThird * 16.0f)) + 128u);
                v[31] = p->mExtra;
            } else {
                le::write16(v + 24, uint16_t(code));
                le::write16(v + 26, uint16_t(corner[i][0]));
                le::write16(v + 28, uint16_t(corner[i][1]));
                le::write16(v + 30, uint16_t(int32_t(p->mExtra) - 128));
            }
        }
        const uint32_t header = (p->mState & ~(kMaterialMask | 0x1Fu)) | material | 4;
        const uint32_t flags = sized ? (p->mDrawFlags & ~kBillboardLayout) : (p->mDrawFlags | kBillboardLayout);
        recordQuad(prim, quad, header, flags, key);
    }
}

void uSimpleEffect::buildPolygonVertices(Corner (&out)[4], const Particle& p, const Frame* frame,
                                         const KxMatrix44& m) const
{
    const uint32_t orientation = bodyU32(kOrientation);
    const KxVector3 position{float(int32_t(bodyU32(kPivot))), float(int32_t(bodyU32(kPivot + 4))), 0.0f};
    const float scales[4] = {bodyF32(kCornerScales), bodyF32(kCornerScales + 4), bodyF32(kCornerScales + 8),
                             bodyF32(kCornerScales + 12)};
    PatternSize size;
    if (frame)
        size = {float(frame->w), float(frame->h)};
    KxVector4 corners[4];
    makeQuadCorners(corners, orientation >> 16 & 0xF, orientation & 0xF, position, scales, m, p.mSize, p.mThird,
                    frame ? &size : nullptr, p.mAnimFlags);
    float uL = 0.0f, vT = 0.0f, uR = 1.0f, vB = 1.0f;
    if (frame) {
        uL = frame->uLeft;
        vT = frame->vTop;
        uR = frame->uRight;
        vB = frame->vBottom;
    }
    if (p.mAnimFlags & 0x100)
        std::swap(uL, uR);
    if (p.mAnimFlags & 0x200)
        std::swap(vT, vB);
    const float uv[4][2] = {{uL, vT}, {uR, vT}, {uL, vB}, {uR, vB}};
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = {corners[i], p.mColour, p.mValue, uv[i][0], uv[i][1]};
}

void uSimpleEffect::drawPolygonVariant(cDraw* list, cPrim* prim, bool facing, bool faded)
{
    const KxVector3 base = basePosition();
    const KxVector4 eye = getDrawViewTranslation(list);
    const KxVector3 camera{eye.x, eye.y, eye.z};
    const uint32_t orientation = bodyU32(kOrientation);
    KxMatrix44 view = getDrawViewMatrix(list);
    if (facing)
        lockBasisAxis(view, orientation >> 20 & 0xF);
    view.setRow(3, {0.0f, 0.0f, 0.0f, 1.0f});
    FadeRecord fade;
    const FadeRecord* fading = faded && readFade(fade) ? &fade : nullptr;
    const uint32_t material = (prim->mTexHandle & PrimTag::kTextureMask) << 16;
    const uint16_t word = uint16_t(bodyU32(kVertexWord));
    const bool animated = mpSide && mpSide->mpAnim;
    for (const Particle* p = mpParticles; p; p = p->mpNext) {
        const KxVector3 at{base.x + p->mPos.x, base.y + p->mPos.y, base.z + p->mPos.z};
        const uint32_t alpha = visibleAlpha(*p, at, camera, fading);
        if (alpha == 0)
            continue;
        Frame frame;
        if (animated && !getFrame(*p, frame))
            continue;
        KxMatrix44 m = eulerRotation({p->mPair[0], p->mPair[1], p->mAngle}, orientation >> 4 & 0xF);
        m.setRow(3, {0.0f, 0.0f, 0.0f, 1.0f});
        if (facing)
            m = (orientation & (1u << 28)) ? view * m : m * view;
        m.setRow(3, {at, 1.0f});
        Corner corners[4];
        buildPolygonVertices(corners, *p, animated ? &frame : nullptr, m);
        const int32_t key = prim->calcSortKey({corners[0].pos.x, corners[0].pos.y, corners[0].pos.z});
        if (key < 0)
            continue;
        uint8_t quad[kQuadBytes];
        for (uint32_t i = 0; i < 4; ++i) {
            uint8_t* v = quad + i * kVertexSize;
            putF32(v, corners[i].pos.x);
            putF32(v + 4, corners[i].pos.y);
            putF32(v + 8, corners[i].pos.z);
            le::write32(v + 12, withAlpha(corners[i].colour, alpha));
            le::write16(v + 16, uint16_t(truncToInt32(corners[i].u * 4096.0f)));
            le::write16(v + 18, uint16_t(truncToInt32(corners[i].v * 4096.0f)));
            le::write16(v + 20, word);
            le::write16(v + 22, uint16_t(corners[i].value - 32768));
            std::memset(v + 24, kUnusedByte, 7);
            v[31] = p->mExtra;
        }
        const uint32_t header = (p->mState & ~(kMaterialMask | 0x1Cu)) | material | 3;
        recordQuad(prim, quad, header, p->mDrawFlags, key);
    }
}
