#include "engine/effect/effect_2d.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_2d_emitter.h"
#include "engine/effect/effect_2d_resource.h"
#include "engine/effect/effect_system.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE(uEffect2D, uCoord, 0, 0)

namespace {

namespace le = nLittleEndian;
using Emitter = uEffect2D::Emitter;

constexpr uint32_t kEmitterSize = (sizeof(Emitter) + 15) & ~15u;
constexpr uint32_t kScratchPerEntry = 8;

uint32_t roundUp16(uint32_t v)
{
    return (v + 15) & ~15u;
}

uint32_t jobIndex()
{
    return sMain::mpInstance ? uint32_t(sMain::mpInstance->getJobThreadIndex()) : 0;
}

float mainFps()
{
    return sMain::mpInstance ? sMain::mpInstance->getFps() : 60.0f;
}

bool isLive(const cUnit* unit)
{
    return unit->getState() == cUnit::STATE_INIT || unit->getState() == cUnit::STATE_ACTIVE;
}

// An emitter over its pool: every record free, in pool order.
void createEmitter(Emitter* e, uEffect2D* owner, uint32_t count, uint32_t size, uint8_t* pool)
{
    new (e) Emitter;
    e->mpOwner = owner;
    e->mParticleCount = uint16_t(count);
    e->mParticleSize = uint16_t(size);
    e->mpPool = pool;
    Particle2D* prev = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        auto* p = new (pool + size_t(i) * size) Particle2D;
        p->mIndex = uint16_t(i);
        p->mpPrev = prev;
        if (prev)
            prev->mpNext = p;
        else
            e->mpFreeHead = p;
        prev = p;
    }
    e->mpFreeTail = prev;
}

// Colour words hold alpha in the top byte, then red, green and blue.
KxColor toColor(uint32_t word)
{
    return {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), uint8_t(word >> 24)};
}

uint32_t fromColor(KxColor c)
{
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// Takes the whole frames out of an accumulated time, leaving the fraction,
// and answers them modulo 256 as the 8-bit frame count keeps them. A file's
// extreme rate can push the time past every integer, so the whole part is
// taken in floating point; a time that is not finite starts again at 0.
uint32_t takeWholeFrames(float& time)
{
    if (!std::isfinite(time)) {
        time = 0.0f;
        return 0;
    }
    const float whole = std::trunc(time);
    time -= whole;
    return uint32_t(int32_t(std::fmod(whole, 256.0f))) & 0xFF;
}

} // namespace

Particle2D* uEffect2D::Emitter::particle(uint32_t i) const
{
    return i < mParticleCount ? reinterpret_cast<Particle2D*>(mpPool + size_t(i) * mParticleSize) : nullptr;
}

uEffect2D::uEffect2D() : mBaseFps(mainFps())
{
    const uint32_t adjust = sEffect::mpInstance ? sEffect::mpInstance->mDefaultSizeAdjustType : 0;
    mControl = (1u << kPassShift) | ((adjust & kFieldMask) << kSizeAdjustShift);
}

uEffect2D::~uEffect2D()
{
    freeBuffer();
    releaseScratch();
    if (mpEffect2D)
        mpEffect2D->release();
}

void uEffect2D::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using U = uEffect2D;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos", mPos, KX_PROP_SCENE));
    list->addProperty(P::member<P::TYPE_S32>(this, "mParentNo", mParentNo));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &U::getParentObject, &U::setParentObject>(this, "mpParent", KX_PROP_REFERENCE));
    list->addProperty(P::member<P::TYPE_FLOAT2>(this, "mScreenPos", mScreenPos, KX_PROP_SCENE));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getSleepMode, &U::setSleepMode>(this, "SleepMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getSchedulerMode, &U::setSchedulerMode>(this, "SchedulerMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getEventMode, &U::setEventMode>(this, "EventMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getTimerControlMode, &U::setTimerControlMode>(this, "TimerControlMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getWorldPosMode, &U::setWorldPosMode>(this, "WorldPosMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getRestartFlag, &U::setRestartFlag>(this, "RestartFlag"));
    list->addProperty(P::accessor<P::TYPE_F32, &U::getDeltaTimeCoef, &U::setDeltaTimeCoef>(this, "mDeltaTimeCoef"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mBaseFps", mBaseFps, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mTimeInterpolationRate", mTimeInterpolationRate, KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getEndType, &U::setEndType>(this, "mEndType"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getTimer, &U::setTimer>(this, "mTimer"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getLoopFrameValue, &U::setLoopFrameValue>(this, "mLoopFrame"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getLifeFrame, &U::setLifeFrame>(this, "mLifeFrame"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getWaitFrameValue, &U::setWaitFrameValue>(this, "mWaitFrame"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getKillNo, &U::setKillNo>(this, "mKillNo"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getSizeAdjustType, &U::setSizeAdjustType>(this, "mSizeAdjustType"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mEffectScale", mEffectScale));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDrawPriority", mDrawPriority));
    list->addProperty(P::member<P::TYPE_F32>(this, "mAlphaRate", mAlphaRate));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getGroupAt, &U::setGroupAt, &U::getFlagBitCount>(
        this, "Group", KX_PROP_ARRAY | KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getMaterialAt, &U::setMaterialAt, &U::getFlagBitCount>(
        this, "Material", KX_PROP_ARRAY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U32>(this, "mGroupFlag", mGroupFlag));
    list->addProperty(P::member<P::TYPE_U32>(this, "mMaterialFlag", mMaterialFlag));
    list->addProperty(KxProperty(this, "mpEffect2D", "resource", P::getter<P::TYPE_CLASSREF, &U::getResourceObject>(),
                                 P::setter<P::TYPE_CLASSREF, &U::setResourceObject>(), 0, nullptr, nullptr));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Finish", P::eventFunction<&U::finish>(), 0, 0xA));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Restart", P::eventFunction<&U::restart>(), 0, 0xA));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Clear", P::eventFunction<&U::clear>(), 0, 0xA));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "KeepHoldOff", P::eventFunction<&U::keepHoldOff>(), 0, 0xA));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getGeneratorNumValue>(this, "mGeneratorNum", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getGeneratorMoveNum>(this, "mGeneratorMoveNum", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getGeneratorBuffSize>(this, "mGeneratorBuffSize", KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_COLOR, &U::getRTBaseMapColorValue, &U::setRTBaseMapColorValue>(this, "mRTBaseMapColor"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &U::getRTNormalMapColorValue, &U::setRTNormalMapColorValue>(
        this, "mRTNormalMapColor"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getRTMaskMapAlpha, &U::setRTMaskMapAlpha>(this, "mRTMaskMapAlpha"));
}

void uEffect2D::setGroupAt(bool on, uint32_t i)
{
    if (i < 32)
        mGroupFlag = on ? (mGroupFlag | 1u << i) : (mGroupFlag & ~(1u << i));
}

void uEffect2D::setMaterialAt(bool on, uint32_t i)
{
    if (i < 32)
        mMaterialFlag = on ? (mMaterialFlag | 1u << i) : (mMaterialFlag & ~(1u << i));
}

void uEffect2D::setParentObject(KxObject* parent)
{
    setParent(parent ? static_cast<cUnit*>(parent->castTo(&cUnit::DTI())) : nullptr, mParentNo);
}

KxObject* uEffect2D::getResourceObject() const
{
    return mpEffect2D;
}

void uEffect2D::setResourceObject(KxObject* object)
{
    setResource(object ? static_cast<rEffect2D*>(object->castTo(&rEffect2D::DTI())) : nullptr);
}

KxColor uEffect2D::getRTBaseMapColorValue() const
{
    return toColor(mRTBaseMapColor);
}

void uEffect2D::setRTBaseMapColorValue(KxColor colour)
{
    mRTBaseMapColor = fromColor(colour);
}

KxColor uEffect2D::getRTNormalMapColorValue() const
{
    return toColor(mRTNormalMapColor);
}

void uEffect2D::setRTNormalMapColorValue(KxColor colour)
{
    mRTNormalMapColor = fromColor(colour);
}

uEffect2D::Emitter* uEffect2D::getEmitter(uint32_t i) const
{
    return i < mGeneratorNum ? reinterpret_cast<Emitter*>(mpBuffer + size_t(i) * kEmitterSize) : nullptr;
}

void uEffect2D::raiseDrawWorkSize(uint32_t bytes)
{
    if (bytes > mDrawWorkSize)
        mDrawWorkSize = bytes;
}

void uEffect2D::setTimer(uint32_t timer)
{
    if (mState & STATE_TIMER_CONTROL)
        mTimer = timer;
}

void uEffect2D::setLifeFrame(uint32_t frames)
{
    const uint16_t value = uint16_t(frames);
    if (value != mLifeFrame)
        mLifeRemaining = value;
    mLifeFrame = value;
}

void uEffect2D::setResource(rEffect2D* resource, uint32_t groupFlag, uint32_t materialFlag)
{
    mGroupFlag = groupFlag;
    mMaterialFlag = materialFlag;
    setResource(resource);
}

void uEffect2D::setResource(rEffect2D* resource)
{
    releaseEmitters();
    mControl &= ~(CONTROL_SET_UP | CONTROL_RENDER_TARGET);
    if (mpEffect2D)
        mpEffect2D->release();
    mpEffect2D = resource;
    if (!resource) {
        mState |= STATE_UNUSABLE;
        mBaseFps = mainFps();
        return;
    }
    resource->addRef();
    mBaseFps = resource->getBaseFps();
    if (const uint8_t* common = resource->getData()) {
        mDrawPriority = le::read32(common + nE2d::kDrawPriority);
        if (le::read16(common + nE2d::kFlags) & nE2d::kFlagDrawView)
            mFlags = (mFlags & ~kViewMask) | (le::read32(common + nE2d::kModeWord) & nE2d::kDrawViewMask);
    }
    if (!(mState & STATE_SCHEDULER))
        setupEmitters();
}

void uEffect2D::resetTime()
{
    mState = uint16_t((mState & kRestartKeep) | STATE_FIRST_STEP);
    mTimeInterpolationRate = 1.0f;
    mInterpolationWeight = 256;
    mTimer = 0;
    mLifeRemaining = mLifeFrame;
}

bool uEffect2D::setupEmitters()
{
    // A second set-up replaces the first.
    freeBuffer();
    mGeneratorNum = mGeneratorMoveNum = 0;
    mControl &= ~CONTROL_SET_UP;
    resetTime();
    const rEffect2D* effect = mpEffect2D;
    const uint32_t listNum = effect ? effect->getListNum() : 0;
    auto enabled = [&](uint32_t entry) {
        const uint8_t* header = effect->resolve(effect->getListWord(entry, rEffect2D::WORD_HEADER));
        return header && (le::read32(header + nE2d::kGroupMask) & mGroupFlag) &&
               (le::read32(header + nE2d::kMaterialMask) & mMaterialFlag);
    };
    uint32_t count = 0;
    for (uint32_t i = 0; i < listNum; ++i)
        count += enabled(i) ? 1 : 0;
    // Entry numbers, counts and sizes of the enabled entries, on this
    // thread's scratch slice.
    auto* scratch =
        count && sEffect::mpInstance
            ? static_cast<uint16_t*>(sEffect::mpInstance->getTempBufferFor(jobIndex(), count * kScratchPerEntry))
            : nullptr;
    if (!scratch) {
        mState |= STATE_UNUSABLE;
        return false;
    }
    // Counts and sizes come from the file: the sum can pass 32 bits.
    uint64_t size = roundUp16(count * kEmitterSize);
    for (uint32_t i = 0, k = 0; i < listNum; ++i) {
        if (!enabled(i))
            continue;
        const uint8_t* header = effect->resolve(effect->getListWord(i, rEffect2D::WORD_HEADER));
        const uint32_t particleSize = effect->getParticleLayout(i).size;
        if (particleSize == 0) {
            mState |= STATE_UNUSABLE;
            return false;
        }
        scratch[4 * k] = uint16_t(i);
        scratch[4 * k + 1] = uint16_t(le::read32(header + nE2d::kParticleCount));
        scratch[4 * k + 2] = uint16_t(particleSize);
        size += roundUp16(uint32_t(scratch[4 * k + 1]) * particleSize);
        ++k;
    }
    KxAllocator* allocator = DTI().getAllocator();
    void* buffer = allocator && size <= UINT32_MAX ? allocator->allocate(uint32_t(size), 16) : nullptr;
    if (!buffer) {
        mGeneratorNum = 0;
        mGeneratorBuffSize = 0;
        mState |= STATE_NO_BUFFER;
        return false;
    }
    std::memset(buffer, 0, size);
    mpBuffer = static_cast<uint8_t*>(buffer);
    mGeneratorNum = mGeneratorMoveNum = uint16_t(count);
    mGeneratorBuffSize = uint32_t(size);
    mDrawWorkSize = 0;
    uint8_t* pool = mpBuffer + roundUp16(count * kEmitterSize);
    for (uint32_t k = 0; k < count; ++k) {
        createEmitter(getEmitter(k), this, scratch[4 * k + 1], scratch[4 * k + 2], pool);
        pool += roundUp16(uint32_t(scratch[4 * k + 1]) * scratch[4 * k + 2]);
    }
    mControl =
        effect->getRenderTargetNum() > 0 ? (mControl | CONTROL_RENDER_TARGET) : (mControl & ~CONTROL_RENDER_TARGET);
    if (!setupDraw()) {
        releaseEmitters();
        return false;
    }
    for (uint32_t k = 0; k < count; ++k) {
        if (!setupEmitter2D(getEmitter(k), scratch[4 * k], k)) {
            mState |= STATE_SETUP_FAILED;
            releaseEmitters();
            return false;
        }
    }
    mControl |= CONTROL_SET_UP;
    return true;
}

void uEffect2D::freeBuffer()
{
    if (mpBuffer)
        DTI().getAllocator()->free(mpBuffer);
    mpBuffer = nullptr;
}

void uEffect2D::releaseEmitters()
{
    freeBuffer();
    mControl &= ~CONTROL_SET_UP;
    mGeneratorNum = 0;
    mGeneratorMoveNum = 0;
    mDrawWorkSize = 0;
    setKillNo(0);
}

bool uEffect2D::isParentLive() const
{
    return mpParent && isLive(mpParent);
}

bool uEffect2D::dropDeadParent()
{
    if (!mpParent || isLive(mpParent))
        return false;
    mpParent = nullptr;
    endUnit();
    return true;
}

void uEffect2D::endUnit()
{
    mState &= uint16_t(~STATE_END);
    if (mState & STATE_SCHEDULER)
        setSleepMode(true);
    else
        kill();
}

void uEffect2D::actOnLostParent()
{
    switch (getEndType()) {
        case 0:
            finish();
            break;
        case 1:
            mState |= STATE_END;
            break;
        case 2:
            keepHoldOff();
            break;
        default:
            break;
    }
}

void uEffect2D::move()
{
    if (!isSetUp()) {
        if (!dropDeadParent() && mpEffect2D && !setupEmitters())
            endUnit();
        return;
    }
    const uint32_t killNo = getKillNo();
    const sEffect* system = sEffect::mpInstance;
    if (killNo != 0 && system && killNo >= system->getKillNoMin() && killNo <= system->getKillNoMax())
        endUnit();
}

void uEffect2D::postMove()
{
    if (!isSetUp()) {
        dropDeadParent();
        return;
    }
    updateWorldMatrix();
    if (mState & STATE_END) {
        endUnit();
        return;
    }
    if (mState & STATE_RESTART)
        restart();
    if (mState & STATE_SLEEP)
        return;
    const bool firstStep = (mState & STATE_FIRST_STEP) != 0;
    if (firstStep) {
        mState &= uint16_t(~STATE_FIRST_STEP);
    } else {
        const float effectFps = sEffect::mpInstance ? sEffect::mpInstance->getEffectFps() : mainFps();
        mTimeInterpolationRate += (mBaseFps / effectFps) * mDeltaTimeCoef * mDeltaTime;
    }
    uint32_t frames = takeWholeFrames(mTimeInterpolationRate);
    if (firstStep)
        frames += (mLoopFrame & 0xFF) - 1;
    frames &= 0xFF;
    mFrames = uint8_t(frames);
    mInterpolationWeight = uint32_t(int32_t(mTimeInterpolationRate * 256.0f));

    if (mLifeFrame != 0) {
        if (mLifeRemaining > frames) {
            mLifeRemaining = uint16_t(mLifeRemaining - frames);
        } else {
            mLifeRemaining = 0;
            const uint32_t endType = getEndType();
            if (endType == 0) {
                finish();
            } else if (endType == 1) {
                endUnit();
                return;
            } else if (endType == 2) {
                keepHoldOff();
            }
        }
    }
    for (uint32_t k = 0; k < mGeneratorNum; ++k) {
        Emitter* e = getEmitter(k);
        if (e->mFlags & Emitter::FLAG_STEPPED)
            beginFrame2D(e);
    }
    for (uint32_t f = 0; f < frames; ++f) {
        mGeneratorMoveNum = 0;
        for (uint32_t k = 0; k < mGeneratorNum; ++k) {
            Emitter* e = getEmitter(k);
            if ((e->mFlags & Emitter::FLAG_STEPPED) && stepEmitter2D(e))
                ++mGeneratorMoveNum;
        }
    }
    if (mGeneratorMoveNum == 0)
        endUnit();
    if (!(mState & STATE_TIMER_CONTROL))
        mTimer += frames;
}

void uEffect2D::updateWorldMatrix()
{
    if (!mpParent)
        return;
    if (!isLive(mpParent)) {
        setParent(nullptr, -1);
        actOnLostParent();
        return;
    }
    auto* parent = static_cast<uCoord*>(mpParent->castTo(&uCoord::DTI()));
    if (parent)
        mWorldMatrix = mParentNo < 0 ? parent->getWorldMatrixRef() : parent->getWorldMatrix(mParentNo);
    const KxVector4 t = mWorldMatrix.getRow(3);
    mPos = KxVector3(t.x, t.y, t.z);
    if (!isParentValid())
        actOnLostParent();
}

void uEffect2D::setParent(cUnit* parent, int32_t joint)
{
    if (!parent) {
        mpParent = nullptr;
        return;
    }
    uCoord::setParent(parent, joint);
    setWorldPosMode(true);
}

bool uEffect2D::getCenter(KxVector4* outCenter)
{
    *outCenter = KxVector4(mPos.x, mPos.y, mPos.z, 100.0f);
    return true;
}

const char* uEffect2D::getName()
{
    if (!mpEffect2D)
        return DTI().getName();
    const char* path = mpEffect2D->getPath();
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void uEffect2D::shiftOrigin(const KxVector3& offset, uint32_t)
{
    KxVector4 t = mWorldMatrix.getRow(3);
    t.x += offset.x;
    t.y += offset.y;
    t.z += offset.z;
    mWorldMatrix.setRow(3, t);
    mPos = KxVector3(mPos.x + offset.x, mPos.y + offset.y, mPos.z + offset.z);
    for (uint32_t k = 0; k < mGeneratorNum; ++k) {
        KxVector4& a = getEmitter(k)->mWorldAnchor;
        a.x += offset.x;
        a.y += offset.y;
        a.z += offset.z;
    }
}

void uEffect2D::placeParticle(Emitter* emitter, Particle2D* particle, uint8_t* blockB, const float first[2],
                              const float second[2])
{
    for (uint32_t k = 0; k < 2; ++k) {
        const float at = emitter->mScreenOrigin[k] + first[k];
        particle->mPos[0][k] = at;
        particle->mPos[1][k] = at;
    }
    le::writeF32(blockB, second[0]);
    le::writeF32(blockB + 4, second[1]);
    le::writeF32(blockB + 8, first[0]);
    le::writeF32(blockB + 12, first[1]);
}

bool uEffect2D::updatePlacement(Emitter* emitter, Particle2D* particle, uint8_t* blockB)
{
    const uint32_t now = particle->current();
    particle->mPos[now][0] = emitter->mScreenOrigin[0] + le::readF32(blockB + 8);
    particle->mPos[now][1] = emitter->mScreenOrigin[1] + le::readF32(blockB + 12);
    return true;
}

void uEffect2D::finish()
{
    for (uint32_t k = 0; k < mGeneratorNum; ++k) {
        finishEmitter2D(getEmitter(k));
        getEmitter(k)->mbHold = false;
    }
}

void uEffect2D::keepHoldOff()
{
    for (uint32_t k = 0; k < mGeneratorNum; ++k)
        getEmitter(k)->mbHold = false;
}

void uEffect2D::restart()
{
    for (uint32_t k = 0; k < mGeneratorNum; ++k) {
        resetEmitter2D(getEmitter(k));
        freeLiveParticles2D(getEmitter(k));
    }
    mGeneratorMoveNum = mGeneratorNum;
    resetTime();
}

void uEffect2D::clear()
{
    releaseEmitters();
    releaseScratch();
    mControl &= ~(CONTROL_SET_UP | CONTROL_RENDER_TARGET);
    if (mpEffect2D)
        mpEffect2D->release();
    mpEffect2D = nullptr;
    mGroupFlag = 0xFFFFFFFF;
    mMaterialFlag = 0xFFFFFFFF;
}
