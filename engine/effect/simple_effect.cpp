// The simple effect's element set-up, its particles and their animation.
#include "engine/effect/simple_effect.h"

#include <cmath>
#include <new>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_anim.h"
#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/particle_camera.h"
#include "engine/effect/vertices.h"
#include "engine/framework/little_endian.h"
#include "engine/math/float_convert.h"
#include "engine/render/pattern_animation.h"

KX_DTI_DEFINE(uSimpleEffect, uBaseEffect, 0, 0)

namespace le = nLittleEndian;

namespace {

// Body fields.
constexpr uint32_t kPassMask = 0;
constexpr uint32_t kBlendType = 1;
constexpr uint32_t kFadeBit = 2;
constexpr uint32_t kTexture = 3;
constexpr uint32_t kElementFlags = 4;
constexpr uint32_t kWord8 = 8;
constexpr uint32_t kExtraBase = 22;
constexpr uint32_t kExtraRange = 23;
constexpr uint32_t kValue = 32;
constexpr uint32_t kSize = 40;
constexpr uint32_t kFadeRecord = 62;
constexpr uint32_t kColourMode = 64;
constexpr uint32_t kColours = 72;
constexpr uint32_t kAnimFlags = 80;
constexpr uint32_t kAnimBase = 82;
constexpr uint32_t kAnimRange = 83;
constexpr uint32_t kStartBase = 84;
constexpr uint32_t kStartRange = 86;
constexpr uint32_t kAnimSpeed = 88;
constexpr uint32_t kKindA = 368;
constexpr uint32_t kKindB = 376;
constexpr uint32_t kKindC = 384;
constexpr uint32_t kKindD = 400;
constexpr uint32_t kOrientation = 416;
constexpr uint32_t kPolygonWidth = 448;
constexpr uint32_t kPolygonHeight = 456;
// Common record: seed count and seeds.
constexpr uint32_t kSeedNum = 15;
constexpr uint32_t kSeeds = 16;
// Animation records of an "ean" block: frame array offset and frame count.
constexpr uint32_t kAnimRecordSize = 32;
constexpr uint32_t kFadeOn = 1u << 13;

float truncRemainder(float x, float count)
{
    return x - std::trunc(x / count) * count;
}

} // namespace

uSimpleEffect::uSimpleEffect() = default;

uSimpleEffect::~uSimpleEffect()
{
    deleteAllParticles();
    if (mpVertices)
        mpVertices->release();
}

uint32_t uSimpleEffect::bodyU8(uint32_t at) const
{
    const rEffectList* list = getEffectList();
    return list && mBodyOffset ? list->readU8(uint64_t(mBodyOffset) + at) : 0;
}

uint32_t uSimpleEffect::bodyU16(uint32_t at) const
{
    const rEffectList* list = getEffectList();
    return list && mBodyOffset ? list->readU16(uint64_t(mBodyOffset) + at) : 0;
}

uint32_t uSimpleEffect::bodyU32(uint32_t at) const
{
    const rEffectList* list = getEffectList();
    return list && mBodyOffset ? list->readU32(uint64_t(mBodyOffset) + at) : 0;
}

float uSimpleEffect::bodyF32(uint32_t at) const
{
    const rEffectList* list = getEffectList();
    return list && mBodyOffset ? list->readF32(uint64_t(mBodyOffset) + at) : 0.0f;
}

float uSimpleEffect::drawBodyRange(uint32_t baseAt)
{
    const float r = drawRandomF32(mRandom);
    return r * bodyF32(baseAt + 4) + bodyF32(baseAt);
}

bool uSimpleEffect::setUp()
{
    resetTiming();
    const rEffectList* list = getEffectList();
    const uint32_t count = list ? list->getListNum() : 0;
    if (count == 0 || mListNo >= count) {
        mEffectFlags |= EF_SETUP_FAILED;
        return false;
    }
    mModes &= ~MODE_GENERATORS;
    mKind = KIND_NONE;
    mPass = 17;
    mpSide = nullptr;
    mCommonOffset = mBodyOffset = mJointDefOffset = 0;
    const uint32_t word0 = list->getIndexWord(mListNo, 0);
    const uint32_t word1 = list->getIndexWord(mListNo, 1);
    mKind = uint8_t(word1 & 0xFF);
    if (mKind != KIND_BILLBOARD && mKind != KIND_POLYGON && mKind != KIND_SIZE_BILLBOARD) {
        mEffectFlags |= EF_SETUP_FAILED;
        return false;
    }
    mpSide = list->getSide(mListNo);
    mCommonOffset = word0 >> 8;
    mBodyOffset = word1 >> 8;
    mJointDefOffset = list->getJointOffset(word0 & 0xFF);
    selectDrawVariant();
    mModes |= MODE_GENERATORS;
    return true;
}

void uSimpleEffect::selectDrawVariant()
{
    const rEffectList* list = getEffectList();
    const bool event = hasEffectFlag(EF_EVENT);
    const uint32_t seeds = mCommonOffset ? list->readU8(uint64_t(mCommonOffset) + kSeedNum) : 0;
    uint32_t pick = 0;
    if (seeds >= 2 && sEffect::mpInstance)
        pick = sEffect::mpInstance->getRandom(event) % seeds;
    int32_t seed = mCommonOffset ? int32_t(list->readU32(uint64_t(mCommonOffset) + kSeeds + 4 * pick)) : 0;
    if (seed < 0)
        seed = sEffect::mpInstance ? int32_t(sEffect::mpInstance->getRandom(event) & 0xFFF) : 0;
    mRandom = seed;

    const bool pivot = (bodyU32(kElementFlags) & (1u << 16)) != 0;
    switch (mKind) {
        case KIND_BILLBOARD:
            mDrawVariant = pivot ? 1 : 0;
            break;
        case KIND_POLYGON:
            mDrawVariant = (bodyU32(kOrientation) & 0xF00000) ? 3 : 2;
            break;
        default:
            mDrawVariant = pivot ? 5 : 4;
            break;
    }
    const uint32_t fade = bodyU16(kFadeRecord);
    if ((bodyU8(kFadeBit) & 1) && fade && (bodyU16(fade + 2) & kFadeOn))
        mDrawVariant = uint8_t(mDrawVariant + 6);

    static constexpr uint8_t kPass[4] = {17, 21, 19, 15};
    const uint32_t blend = bodyU8(kBlendType);
    mPass = blend < 4 ? kPass[blend] : 17;

    mDrawFlags = 0;
    mBodyWord8 = 0;
    if (!hasEffectFlag(EF_TEXTURE_OMIT)) {
        mBodyWord8 = bodyU32(kWord8);
        if (mBodyWord8)
            mDrawFlags |= 0x80;
        if (mpSide && mpSide->mpTexture[2])
            mDrawFlags |= 0x10000;
    }
    const uint32_t bodySize = mBodyOffset < list->getDataSize() ? list->getDataSize() - mBodyOffset : 0;
    mDrawFlags |= makeDrawFlags(*this, mBodyOffset ? list->getData() + mBodyOffset : nullptr, bodySize);
    mDrawMode |= bodyU8(kPassMask);
}

void uSimpleEffect::setVertices(rVertices* v)
{
    deleteAllParticles();
    if (mpVertices)
        mpVertices->release();
    mpVertices = v;
    if (!v)
        return;
    v->addRef();
    for (uint32_t i = 0; i < v->getVertexNum(); ++i) {
        Particle* p = createParticle();
        if (!p)
            break;
        p->mPos = {v->getVertex(i), 0.0f};
    }
    if (!mpResource)
        mUnitFlags |= UF_REINIT;
}

uSimpleEffect::Particle* uSimpleEffect::createParticle()
{
    Particle* p = new (std::nothrow) Particle;
    if (!p)
        return nullptr;
    p->mpNext = mpParticles;
    if (mpParticles)
        mpParticles->mpPrev = p;
    mpParticles = p;
    ++mParticleNum;
    ++mParticleCreateNum;
    mParticleBuffSize = mParticleNum * kParticleSize;
    if (isElementReady())
        initParticle(*p);
    return p;
}

void uSimpleEffect::deleteAllParticles()
{
    for (Particle* p = mpParticles; p;) {
        Particle* next = p->mpNext;
        delete p;
        p = next;
    }
    mpParticles = nullptr;
    mParticleNum = 0;
    mParticleBuffSize = 0;
}

bool uSimpleEffect::getFrame(const Particle& p, Frame& out) const
{
    const rEffectAnim* anim = mpSide ? mpSide->mpAnim : nullptr;
    if (!anim || !anim->getData())
        return false;
    const uint8_t* data = anim->getData();
    const uint64_t size = anim->getDataSize();
    const uint64_t record = uint64_t(p.mAnimNo) * kAnimRecordSize;
    if (record + kAnimRecordSize > size)
        return false;
    if (!(p.mDisplayFrame >= 0.0f && p.mDisplayFrame < 65536.0f))
        return false;
    const uint32_t frameNo = uint32_t(p.mDisplayFrame);
    if (frameNo >= le::read16(data + record + 4))
        return false;
    const uint64_t at = uint64_t(le::read32(data + record)) + uint64_t(frameNo) * 24;
    if (at + 24 > size)
        return false;
    out.x = le::read16(data + at);
    out.y = le::read16(data + at + 2);
    out.w = le::read16(data + at + 4);
    out.h = le::read16(data + at + 6);
    out.uLeft = le::readF32(data + at + 8);
    out.vTop = le::readF32(data + at + 12);
    out.uRight = le::readF32(data + at + 16);
    out.vBottom = le::readF32(data + at + 20);
    return true;
}

void uSimpleEffect::initParticle(Particle& p)
{
    p.mFlags |= 1;
    const uint32_t start = pickInRange(mRandom, uint16_t(bodyU16(kStartBase)), uint16_t(bodyU16(kStartRange)));
    p.mAnimFlags = uint16_t(randomizeFlips(bodyU16(kAnimFlags), mRandom));
    const float step = bodyF32(kAnimSpeed) * mParticleRate;
    const uint32_t animRange = bodyU8(kAnimRange);
    const uint32_t animDraw = drawRandomU32(mRandom);
    p.mAnimNo = uint16_t(animRange ? bodyU8(kAnimBase) + animDraw % (animRange + 1) : bodyU8(kAnimBase));
    // The frame count of the animation, 1 without one (or outside its data).
    uint32_t count = 1;
    const rEffectAnim* anim = mpSide ? mpSide->mpAnim : nullptr;
    const uint64_t record = uint64_t(p.mAnimNo) * kAnimRecordSize;
    if (anim && anim->getData() && record + kAnimRecordSize <= anim->getDataSize())
        count = le::read16(anim->getData() + record + 4);
    const float frames = float(count ? count : 1);
    p.mFrameCount = uint16_t(count);
    p.mLastFrame = uint16_t(count - 1);
    p.mFrame = p.mDisplayFrame = float(start);
    p.mFrameStep = truncRemainder(step, frames);
    ParticleState state{p.mState, p.mDrawFlags};
    composeParticleState(state, bodyU8(kTexture), p.mAnimFlags, mDrawFlags);
    p.mState = state.state & ~0xC0000000u;
    p.mDrawFlags = state.drawFlags;
    p.mValue = uint16_t(truncToInt32(256.0f * drawBodyRange(kValue)));
    p.mColour = pickColor(bodyU32(kColours), bodyU32(kColours + 4), bodyU8(kColourMode), mRandom);
    if (hasEffectFlag(EF_VB_INVALID))
        p.mExtra = 0;
    else if (bodyU8(kExtraRange))
        p.mExtra = uint8_t(bodyU8(kExtraBase) + drawRandomU32(mRandom) % bodyU8(kExtraRange));
    else
        p.mExtra = uint8_t(bodyU8(kExtraBase));
    switch (mKind) {
        case KIND_BILLBOARD:
            p.mAngle = drawBodyRange(kKindA);
            p.mSize = drawBodyRange(kSize);
            p.mThird = drawBodyRange(kKindC);
            break;
        case KIND_POLYGON: {
            p.mPair[0] = drawBodyRange(kKindA);
            p.mPair[1] = drawBodyRange(kKindB);
            p.mAngle = drawBodyRange(kKindC);
            const float s = drawBodyRange(kSize);
            p.mSize = drawBodyRange(kPolygonWidth) * s;
            p.mThird = drawBodyRange(kPolygonHeight) * s;
            break;
        }
        default: {
            p.mAngle = drawBodyRange(kKindA);
            const float s = drawBodyRange(kSize);
            p.mSize = drawBodyRange(kKindC) * s;
            p.mThird = drawBodyRange(kKindD) * s;
            p.mPair[0] = p.mSize * bodyF32(kOrientation);
            p.mPair[1] = p.mThird * bodyF32(kOrientation + 4);
            break;
        }
    }
}

void uSimpleEffect::initAllParticles()
{
    mParticleNum = 0;
    for (Particle* p = mpParticles; p; p = p->mpNext) {
        initParticle(*p);
        ++mParticleNum;
    }
    mParticleBuffSize = mParticleNum * kParticleSize;
}

void uSimpleEffect::move()
{
    if (!isElementReady())
        return;
    const sEffect* system = sEffect::mpInstance;
    if (mKillNo != 0 && system && mKillNo >= system->getKillNoMin() && mKillNo <= system->getKillNoMax()) {
        end();
        return;
    }
    if (mUnitFlags & UF_REINIT) {
        initAllParticles();
        mUnitFlags &= ~UF_REINIT;
    }
    if (getSleepMode())
        return;
    updateTimeRate();
    advanceFrames();
    const float fps = system ? system->getEffectFps() : mBaseFps;
    mParticleRate = (fps > 0.0f ? mBaseFps / fps : 1.0f) * (mDeltaTimeCoef * mDeltaTime);
    updateAllParticles();
    if (!hasEffectFlag(EF_TIMER_CONTROL))
        mTimer += mStepCount;
}

void uSimpleEffect::updateAllParticles()
{
    for (Particle* p = mpParticles; p; p = p->mpNext) {
        if (p->mFlags & 1)
            stepParticle(*p);
    }
}

void uSimpleEffect::stepParticle(Particle& p)
{
    const float frames = float(p.mFrameCount ? p.mFrameCount : 1);
    p.mFrameStep = truncRemainder(bodyF32(kAnimSpeed) * mParticleRate, frames);
    PatternAnimBlock anim{p.mAnimFlags, 0, p.mFrameCount, p.mLastFrame, p.mFrame, p.mFrameStep};
    stepPatternFrame(anim);
    p.mFrame = anim.frame;
    p.mDisplayFrame = p.mFrame;
}

void uSimpleEffect::setListNo(uint32_t n)
{
    if (n == mListNo)
        return;
    const rEffectList* list = getEffectList();
    const uint32_t last = list && list->getListNum() ? list->getListNum() - 1 : 0;
    if (n > last)
        n = mListNo == 0 ? last : 0;
    mListNo = uint16_t(n);
    if (list)
        setUp();
    if (mpParticles)
        mUnitFlags |= UF_REINIT;
}

void uSimpleEffect::setOfsInvalidMode(bool on)
{
    mUnitFlags = on ? (mUnitFlags | UF_OFS_INVALID) : (mUnitFlags & ~UF_OFS_INVALID);
}

void uSimpleEffect::setResource(cResource* resource)
{
    mModes &= ~MODE_GENERATORS;
    mKind = KIND_NONE;
    mPass = 17;
    mpSide = nullptr;
    mCommonOffset = mBodyOffset = mJointDefOffset = 0;
    uBaseEffect::setResource(resource);
    if (getEffectList())
        setUp();
    if (mpParticles)
        mUnitFlags |= UF_REINIT;
}

void uSimpleEffect::shiftOrigin(const KxVector3& offset, uint32_t origin)
{
    uBaseEffect::shiftOrigin(offset, origin);
    for (Particle* p = mpParticles; p; p = p->mpNext)
        p->mPos = {p->mPos.x + offset.x, p->mPos.y + offset.y, p->mPos.z + offset.z, p->mPos.w};
}

KxVector3 uSimpleEffect::basePosition() const
{
    KxVector3 base = mPos;
    const rEffectList* list = getEffectList();
    if (!(mUnitFlags & UF_OFS_INVALID) && list && mJointDefOffset) {
        const uint64_t at = uint64_t(mJointDefOffset) + cEffectJoint::DEF_OFFSET;
        base = {base.x + list->readF32(at), base.y + list->readF32(at + 4), base.z + list->readF32(at + 8)};
    }
    return base;
}

void uSimpleEffect::setTimerValue(uint32_t timer)
{
    if (hasEffectFlag(EF_TIMER_CONTROL))
        mTimer = timer;
}

void uSimpleEffect::setLoopFrameValue(uint32_t frames)
{
    if (frames >= 1 && frames <= 600)
        mLoopFrame = uint16_t(frames);
}

void uSimpleEffect::setListObject(KxObject* object)
{
    setResource(object ? static_cast<rEffectList*>(object->castTo(&rEffectList::DTI())) : nullptr);
}

KxObject* uSimpleEffect::getVerticesObject() const
{
    return mpVertices;
}

void uSimpleEffect::setVerticesObject(KxObject* object)
{
    setVertices(object ? static_cast<rVertices*>(object->castTo(&rVertices::DTI())) : nullptr);
}

void uSimpleEffect::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using U = uSimpleEffect;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos", mPos, KX_PROP_SCENE));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getSleepValue, &U::setSleepValue>(this, "SleepMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_SCHEDULER>, &U::setFlagBit<EF_SCHEDULER>>(this, "SchedulerMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_EVENT>, &U::setFlagBit<EF_EVENT>>(this, "EventMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_TIMER_CONTROL>, &U::setFlagBit<EF_TIMER_CONTROL>>(
        this, "TimerControlMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_TEXTURE_OMIT>, &U::setFlagBit<EF_TEXTURE_OMIT>>(
        this, "TextureOmitMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_VB_INVALID>, &U::setFlagBit<EF_VB_INVALID>>(this, "VBInvalidMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_NO_FOG>, &U::setFlagBit<EF_NO_FOG>>(this, "NoFogMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getOfsInvalidMode, &U::setOfsInvalidMode>(this, "OfsInvalidMode"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &U::getDeltaTimeCoefValue, &U::setDeltaTimeCoefValue>(this, "mDeltaTimeCoef"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaTimeRate", mDeltaTimeRate, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mTimeInterpolationRate", mTimeInterpolationRate, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mBaseFps", mBaseFps, KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getTimerValue, &U::setTimerValue>(this, "mTimer"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getLoopFrameValue, &U::setLoopFrameValue>(this, "mLoopFrame"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getKillNoValue, &U::setKillNoValue>(this, "mKillNo"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &U::getCullingGroupValue, &U::setCullingGroupValue>(this, "mCullingGroup"));
    list->addProperty(KxProperty(this, "mpEffectList", "resource", P::getter<P::TYPE_CLASSREF, &U::getListObject>(),
                                 P::setter<P::TYPE_CLASSREF, &U::setListObject>(), 0, nullptr, nullptr));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getListNoValue, &U::setListNoValue>(this, "mListNo"));
    list->addProperty(KxProperty(this, "mpVertices", "resource", P::getter<P::TYPE_CLASSREF, &U::getVerticesObject>(),
                                 P::setter<P::TYPE_CLASSREF, &U::setVerticesObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_U32>(this, "mParticleNum", mParticleNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mParticleCreateNum", mParticleCreateNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mParticleBuffSize", mParticleBuffSize, KX_PROP_READONLY));
}
