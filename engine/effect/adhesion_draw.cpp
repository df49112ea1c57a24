// The adhesion unit's draw: one textured triangle per live fragment.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/collision/collision_system.h"
#include "engine/effect/adhesion.h"
#include "engine/framework/little_endian.h"
#include "engine/math/float_convert.h"
#include "engine/render/draw.h"
#include "engine/render/prim.h"
#include "engine/render/prim_tag.h"
#include "engine/render/primitive_system.h"

namespace le = nLittleEndian;

namespace {

constexpr uint32_t kTriangleBytes = 3 * uAdhesion::kVertexSize;
constexpr int32_t kMaxKey = 32766;
// Constant slots of the draw.
constexpr uint32_t kLightSlot = 0;
constexpr uint32_t kBlockSlot = 2;
constexpr uint32_t kExtraColourSlot = 3;
constexpr uint32_t kColourBlockSlot = 6;
// Bytes 24-30 before any decal with a second texture was met.
constexpr uint8_t kNoNormalByte = 128;

uint8_t encodeUnit(float c)
{
    return uint8_t(truncToInt32(c * 127.5f + 128.0f));
}

// A 16-byte aligned block of the list's command memory holding floats.
float* floatBlock(cDraw* list, uint32_t floats)
{
    return static_cast<float*>(list->allocBlock(floats * 4));
}

} // namespace

void uAdhesion::draw(cDraw* list)
{
    if (mpLive)
        drawFragments(list, 256);
}

void uAdhesion::drawFragments(cDraw* list, uint32_t alpha)
{
    cPrim* prim = sPrimitive::mpInstance ? sPrimitive::mpInstance->setupPrim(list, kDrawPass, this) : nullptr;
    if (!prim)
        return;
    cDraw* commands = prim->getDraw() ? prim->getDraw() : list;
    if (mbColourBlock) {
        if (float* block = floatBlock(commands, 8)) {
            const float values[8] = {mColourBlock[1],
                                     mColourBlock[2],
                                     mColourBlock[0],
                                     mColourBlock[3],
                                     mColourBlock[4],
                                     mColourBlock[5],
                                     0.0f,
                                     0.0f};
            std::memcpy(block, values, sizeof(values));
            prim->setParam(kColourBlockSlot, block);
        }
    }
    bool normals = false;
    for (const Fragment* f = mpLive; f; f = f->mpNext) {
        const Decal& d = *f->mpDecal;
        KxVector3 at[3];
        KxVector3 normal = f->mNormal;
        for (uint32_t k = 0; k < 3; ++k)
            at[k] = {f->mVertex[k].x, f->mVertex[k].y, f->mVertex[k].z};
        if (d.mAttachObject != -1) {
            KxMatrix44 part = KxMatrix44::IDENTITY;
            if (sCollision::mpInstance)
                sCollision::mpInstance->getSbcPartMatrixById(uint32_t(d.mAttachObject), uint32_t(d.mAttachPart), &part);
            for (KxVector3& p : at)
                p = part.transformPoint(p);
            normal = part.transformVector(normal);
        }
        const uint32_t a = ((d.mColour >> 24) * alpha) >> 8;
        if (a == 0)
            continue;
        const int32_t key = prim->calcSortKey(at[0]);
        if (key < 0)
            continue;
        if (float* light = floatBlock(commands, 4)) {
            light[0] = at[0].x;
            light[1] = at[0].y;
            light[2] = at[0].z;
            const uint32_t mask = d.mLightMask & mLightGroup;
            std::memcpy(&light[3], &mask, 4);
            prim->setParam(kLightSlot, light);
        }
        prim->setTexture(d.mpTexture[0], d.mpTexture[1], d.mpTexture[2]);
        if (d.mpTexture[2]) {
            if (float* block = floatBlock(commands, 4)) {
                const float values[4] = {d.mBlock[0], d.mBlock[1], d.mBlock[2], 0.0f};
                std::memcpy(block, values, sizeof(values));
                prim->setParam(kBlockSlot, block);
            }
        }
        if (d.mFlags & DECAL_EXTRA_COLOUR) {
            if (float* block = floatBlock(commands, 4)) {
                std::memcpy(block, d.mExtraColour, sizeof(d.mExtraColour));
                prim->setParam(kExtraColourSlot, block);
            }
        }
        normals = normals || d.mpTexture[1];
        auto* v = static_cast<uint8_t*>(prim->getBuffer().reserve(kTriangleBytes));
        if (!v)
            continue;
        const uint32_t colour = (d.mColour & 0x00FFFFFFu) | a << 24;
        KxVector3 tangent = f->mTangent;
        if (d.mFlags & DECAL_TANGENT_NEGATE)
            tangent = {-tangent.x, -tangent.y, -tangent.z};
        for (uint32_t k = 0; k < 3; ++k) {
            uint8_t* q = v + k * kVertexSize;
            // Texture coordinates from the stored vertex, before any attachment.
            const KxVector4 t = d.mProjector.transform({f->mVertex[k].x, f->mVertex[k].y, f->mVertex[k].z, 1.0f});
            const float u = d.mUVRect[0] + (t.x / t.w) * (d.mUVRect[2] - d.mUVRect[0]);
            const float w = d.mUVRect[1] + (t.y / t.w) * (d.mUVRect[3] - d.mUVRect[1]);
            le::writeF32(q, at[k].x);
            le::writeF32(q + 4, at[k].y);
            le::writeF32(q + 8, at[k].z);
            le::write32(q + 12, colour);
            le::write16(q + 16, uint16_t(truncToInt32(u * 4096.0f)));
            le::write16(q + 18, uint16_t(truncToInt32(w * 4096.0f)));
            le::write16(q + 20, uint16_t(d.mIntParam));
            le::write16(q + 22, uint16_t(d.mWordParam - 32768));
            if (normals) {
                q[24] = encodeUnit(normal.x);
                q[25] = encodeUnit(normal.y);
                q[26] = encodeUnit(normal.z);
                q[27] = (d.mFlags & DECAL_TANGENT_SIGN) ? 129 : 128;
                q[28] = encodeUnit(tangent.x);
                q[29] = encodeUnit(tangent.y);
                q[30] = encodeUnit(tangent.z);
            } else {
                std::memset(q + 24, kNoNormalByte, 7);
            }
            q[31] = d.mByteParam;
        }
        prim->getBuffer().commit();
        const uint32_t material = (prim->mTexHandle & PrimTag::kTextureMask) << 16;
        const uint32_t header = (d.mRenderState & ~(0x1Cu | (0x3FFu << 16) | 0xC0000000u)) | material | 3;
        prim->recordTag(header, d.mRenderState2, std::min(key, kMaxKey), v, 3);
    }
}
