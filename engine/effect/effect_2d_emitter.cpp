#include "engine/effect/effect_2d_emitter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/effect/color_curve.h"
#include "engine/effect/effect_2d_resource.h"
#include "engine/framework/coord.h"
#include "engine/framework/little_endian.h"

namespace {

namespace le = nLittleEndian;
using Emitter = uEffect2D::Emitter;

// Bytes of one drawn point of a line: its point record and its local point.
constexpr uint32_t kPointRecordSize = 64;
constexpr uint32_t kLocalPointSize = 8;

template <class T>
T* partOf(Particle2D* p)
{
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) + kParticle2DBody);
}

void unlink(Particle2D*& head, Particle2D*& tail, Particle2D* p)
{
    (p->mpPrev ? p->mpPrev->mpNext : head) = p->mpNext;
    (p->mpNext ? p->mpNext->mpPrev : tail) = p->mpPrev;
    p->mpPrev = p->mpNext = nullptr;
}

void append(Particle2D*& head, Particle2D*& tail, Particle2D* p)
{
    p->mpPrev = tail;
    p->mpNext = nullptr;
    (tail ? tail->mpNext : head) = p;
    tail = p;
}

void freeParticle(Emitter* e, Particle2D* p)
{
    unlink(e->mpLiveHead, e->mpLiveTail, p);
    p->mFlags &= ~Particle2D::FLAG_ALIVE;
    append(e->mpFreeHead, e->mpFreeTail, p);
}

} // namespace

Sprite2DPart* spritePart(Particle2D* p)
{
    return partOf<Sprite2DPart>(p);
}

const Sprite2DPart* spritePart(const Particle2D* p)
{
    return partOf<Sprite2DPart>(const_cast<Particle2D*>(p));
}

Model2DPart* modelPart(Particle2D* p)
{
    return partOf<Model2DPart>(p);
}

const Model2DPart* modelPart(const Particle2D* p)
{
    return partOf<Model2DPart>(const_cast<Particle2D*>(p));
}

bool setupEmitter2D(Emitter* e, uint32_t entry, uint32_t no)
{
    uEffect2D* owner = e->mpOwner;
    const rEffect2D* effect = owner ? owner->getResource() : nullptr;
    const rEffect2D::ElementResources* resources = effect ? effect->getElementResources(entry) : nullptr;
    if (!resources || !resources->isUsable())
        return false;
    uint32_t words[4];
    for (uint32_t w = 0; w < 4; ++w)
        words[w] = effect->getListWord(entry, w);
    const uint8_t* header = effect->resolve(words[rEffect2D::WORD_HEADER]);
    const uint8_t* kind = effect->resolve(words[rEffect2D::WORD_KIND]);
    const uint32_t kindCode = words[rEffect2D::WORD_KIND] & rEffect2D::kCodeMask;
    if (!header || !kind || kindCode >= rEffect2D::kKindNum)
        return false;
    e->mNo = uint16_t(no);
    e->mEntry = uint16_t(entry);
    e->mpResources = resources;
    e->mHeaderCode = uint8_t(words[rEffect2D::WORD_HEADER]);
    e->mKind = uint8_t(kindCode);
    e->mBlockAType = uint8_t(words[rEffect2D::WORD_BLOCK_A]);
    e->mPlacementType = uint8_t(words[rEffect2D::WORD_BLOCK_B]);
    e->mpHeader = header;
    e->mpKindRecord = kind;
    e->mpBlockA = effect->resolve(words[rEffect2D::WORD_BLOCK_A]);
    e->mpBlockB = effect->resolve(words[rEffect2D::WORD_BLOCK_B]);
    const rEffect2D::ParticleLayout layout = effect->getParticleLayout(entry);
    e->mKindExtraOffset = uint16_t(layout.kindExtra);
    e->mBlockAOffset = uint16_t(layout.blockA);
    e->mBlockBOffset = uint16_t(layout.blockB);
    e->mDrawFlags = le::read32(header + nE2d::kDrawFlags);
    if (kindCode >= 1 && kindCode <= 3) {
        const uint32_t points =
            linePointCount2D(le::read32(kind + (kindCode == 3 ? nE2d::kPointWordLine : nE2d::kPointWord)),
                             le::read32(kind + nE2d::kLineFlags) & nE2d::kClosedLine);
        owner->raiseDrawWorkSize(points * (kPointRecordSize + kLocalPointSize));
    }
    resetEmitter2D(e);
    return true;
}

void beginFrame2D(Emitter* e)
{
    uEffect2D* owner = e->mpOwner;
    if (owner->getWorldPosMode()) {
        const int32_t joint = int32_t(le::read32(e->mpHeader + nE2d::kParentJoint));
        auto* parent = owner->getParent() ? static_cast<uCoord*>(owner->getParent()->castTo(&uCoord::DTI())) : nullptr;
        if (parent && joint >= 0)
            e->mWorldAnchor = parent->getWorldMatrix(joint).getRow(3);
        else
            e->mWorldAnchor = KxVector4(owner->mPos.x, owner->mPos.y, owner->mPos.z, 0.0f);
    }
    e->mScreenOrigin[0] = owner->mScreenPos.x + le::readF32(e->mpHeader + nE2d::kScreenOffsetX);
    e->mScreenOrigin[1] = owner->mScreenPos.y + le::readF32(e->mpHeader + nE2d::kScreenOffsetY);
}

bool stepEmitter2D(Emitter* e)
{
    for (Particle2D* p = e->mpLiveHead; p;) {
        Particle2D* next = p->mpNext;
        if (p->mLife != 0 && --p->mLife == 0) {
            freeParticle(e, p);
            p = next;
            continue;
        }
        // The current slot becomes the previous one.
        const uint32_t was = p->current();
        const uint32_t now = was ^ 1;
        p->mFlags = (p->mFlags & ~(Particle2D::FLAG_SLOT_CURRENT | Particle2D::FLAG_SLOT_PREVIOUS)) |
                    (now ? uint32_t(Particle2D::FLAG_SLOT_CURRENT) : 0u) |
                    (was ? uint32_t(Particle2D::FLAG_SLOT_PREVIOUS) : 0u);
        for (uint32_t k = 0; k < 2; ++k)
            p->mPos[now][k] = p->mPos[was][k] + p->mVelocity[k];
        p->mColour[now] = p->mColour[was];
        p->mBlend[now] = p->mBlend[was];
        if (e->mPlacementType == 3 && e->mBlockBOffset != 0)
            e->mpOwner->updatePlacement(e, p, reinterpret_cast<uint8_t*>(p) + e->mBlockBOffset);
        p = next;
    }
    return e->mbEmitting || e->hasLive();
}

void finishEmitter2D(Emitter* e)
{
    e->mbEmitting = false;
}

void freeLiveParticles2D(Emitter* e)
{
    while (e->mpLiveHead)
        freeParticle(e, e->mpLiveHead);
}

void resetEmitter2D(Emitter* e)
{
    e->mbEmitting = true;
    e->mbHold = true;
}

uint32_t lerpColour2D(const Particle2D* p, uint32_t weight)
{
    return blendBytes(p->mColour[p->previous()], p->mColour[p->current()], int32_t(weight));
}

void lerpPosition2D(const Particle2D* p, float fraction, float out[2])
{
    const float* a = p->mPos[p->previous()];
    const float* b = p->mPos[p->current()];
    for (uint32_t k = 0; k < 2; ++k)
        out[k] = a[k] + (b[k] - a[k]) * fraction;
}

void lerpOffset2D(const float block[2][2], uint32_t currentSlot, float fraction, float out[2])
{
    const float* now = block[currentSlot & 1];
    const float* was = block[(currentSlot & 1) ^ 1];
    for (uint32_t k = 0; k < 2; ++k) {
        const float v = was[k] + (now[k] - was[k]) * fraction;
        const float w = v - std::floor(v);
        out[k] = w < 1.0f ? w : 0.0f;
    }
}

void initModelView2D(Model2DView& out)
{
    cPrim::ModelCamera& c = out.mCamera;
    c.mEye = KxVector3(0.0f, 0.0f, -500.0f);
    c.mUp = KxVector3(0.0f, 1.0f, 0.0f);
    c.mTarget = KxVector3(0.0f, 0.0f, 0.0f);
    c.mNear = 1.0f;
    c.mFar = 1000.0f;
    c.mFOV = 45.0f;
    out.mTransform = KxMatrix44::IDENTITY;
}

void buildModelTransform2D(Model2DView& out, const KxVector4& scale, const KxVector4& rotation, uint32_t order)
{
    KxMatrix44 scaled = KxMatrix44::IDENTITY;
    scaled.m[0][0] = scale.x;
    scaled.m[1][1] = scale.y;
    scaled.m[2][2] = scale.z;
    out.mTransform = scaled * eulerRotation(KxVector3(rotation.x, rotation.y, rotation.z), order);
}

namespace {

uint32_t pointStride(uint32_t pointWord)
{
    const uint32_t mode = pointWord & 0xF;
    return mode == 1 || mode == 2 ? 16 : 24;
}

} // namespace

float* linePoint2D(const Emitter* e, Particle2D* p, uint32_t pointWord, uint32_t i)
{
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(p) + e->mKindExtraOffset + i * pointStride(pointWord));
}

uint32_t linePointCount2D(uint32_t pointWord, bool closed)
{
    const uint32_t n = (pointWord >> 8) & 0xFF;
    const uint32_t m = (pointWord >> 4) & 0xF;
    if (n == 0)
        return 0;
    const uint32_t segments = closed ? n : n - 1;
    return n + segments * m + (closed ? 1 : 0);
}

uint32_t buildPoints2D(const Emitter* e, const Particle2D* p, uint32_t pointWord, bool closed, float (*out)[2])
{
    const uint32_t n = (pointWord >> 8) & 0xFF;
    const uint32_t m = (pointWord >> 4) & 0xF;
    if (n == 0 || e->mKindExtraOffset == 0)
        return 0;
    auto* particle = const_cast<Particle2D*>(p);
    // The last point of a closed line is the first again.
    const uint32_t ends = closed ? n + 1 : n;
    uint32_t k = 0;
    for (uint32_t i = 0; i < ends; ++i) {
        const float* a = linePoint2D(e, particle, pointWord, i % n);
        out[k][0] = a[0];
        out[k][1] = a[1];
        ++k;
        if (i + 1 == ends)
            break;
        const float* b = linePoint2D(e, particle, pointWord, (i + 1) % n);
        for (uint32_t j = 1; j <= m; ++j, ++k) {
            const float t = float(j) / float(m + 1);
            out[k][0] = a[0] + (b[0] - a[0]) * t;
            out[k][1] = a[1] + (b[1] - a[1]) * t;
        }
    }
    return k;
}

uint32_t choosePattern2D(const Sprite2DPart* part, uint32_t previous, uint32_t current, float fraction)
{
    const float from = float(part->mPattern[previous & 1]);
    const float pick = from + (float(part->mPattern[current & 1]) - from) * fraction;
    return std::min(uint32_t(std::max(0.0f, pick)), uint32_t(part->mPatternLast));
}

namespace {

// The fields every fill writes; false when the colour's alpha under the
// strength is 0.
bool fillCommon(uint8_t* records, uint32_t count, float depth, uint32_t colour, uint32_t strength, int32_t blend)
{
    const uint32_t alpha = ((colour >> 24) * strength) >> 8;
    if (alpha == 0)
        return false;
    colour = (colour & 0x00FFFFFF) | (alpha << 24);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* r = records + i * kPointRecordSize;
        le::writeF32(r + 8, depth);
        le::write32(r + 12, colour);
        le::write16(r + 20, uint16_t(blend));
    }
    return true;
}

} // namespace

bool fillStrip2D(uint8_t* records, uint32_t count, float depth, uint32_t colour, uint32_t strength, int32_t blend)
{
    if (!fillCommon(records, count, depth, colour, strength, blend))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* r = records + i * kPointRecordSize;
        le::writeF32(r + 24, count > 1 ? float(i) / float(count - 1) : 0.0f);
        le::writeF32(r + 28, 0.0f);
    }
    return true;
}

bool fillRibbon2D(uint8_t* records, uint32_t count, float depth, uint32_t colour, uint32_t strength, int32_t blend,
                  float width)
{
    if (!fillCommon(records, count, depth, colour, strength, blend))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        le::writeF32(records + i * kPointRecordSize + 16, width);
    return true;
}

bool fillGradient2D(uint8_t* records, uint32_t count, float depth, uint32_t colour, uint32_t strength, int32_t blend)
{
    return fillCommon(records, count, depth, colour, strength, blend);
}

Particle2D* emitScripted2D(Emitter* e, const ScriptedParticle2D& s)
{
    Particle2D* p = e->mpFreeHead;
    if (!p)
        return nullptr;
    unlink(e->mpFreeHead, e->mpFreeTail, p);
    const uint16_t index = p->mIndex;
    uint8_t* record = reinterpret_cast<uint8_t*>(p);
    std::fill(record, record + e->mParticleSize, uint8_t(0));
    p = new (record) Particle2D;
    p->mIndex = index;
    p->mFlags = Particle2D::FLAG_ALIVE | Particle2D::FLAG_SLOT_CURRENT;
    for (uint32_t k = 0; k < 2; ++k) {
        p->mPos[1][k] = s.pos[k];
        p->mPos[0][k] = s.previousPos[k];
        p->mVelocity[k] = s.velocity[k];
    }
    p->mColour[1] = s.colour;
    p->mColour[0] = s.previousColour;
    p->mBlend[0] = p->mBlend[1] = s.blend;
    p->mLife = s.life;
    p->mAnimNo = s.animNo;
    for (uint32_t pass = 0; pass < uEffect2D::kPassMax; ++pass) {
        p->mMaterial[pass][0] = s.material[pass][0];
        p->mMaterial[pass][1] = s.material[pass][1];
    }
    if (e->mKind <= 2)
        new (spritePart(p)) Sprite2DPart;
    else if (e->mKind == 4)
        new (modelPart(p)) Model2DPart;
    append(e->mpLiveHead, e->mpLiveTail, p);
    return p;
}
