#include "engine/framework/vibration.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/camera.h"
#include "engine/framework/camera_system.h"
#include "engine/framework/coord.h"
#include "engine/framework/main_system.h"
#include "engine/framework/vibration_resource.h"
#include "engine/math/sin_table.h"

KX_DTI_DEFINE(sVibration, cSystem, 0, 0)

sVibration* sVibration::mpInstance = nullptr;

namespace {

// The gain of a listener at distance from the source: 1 up to near, 0 from
// far on, linear between. With near not below far the second test takes
// everything past near, so there is no division by a width of 0 or less.
float gainAt(float distance, float nearDistance, float farDistance)
{
    if (distance <= nearDistance)
        return 1.0f;
    if (distance >= farDistance)
        return 0.0f;
    return (farDistance - distance) / (farDistance - nearDistance);
}

// A mixed level as a motor speed; levels outside 0..1 come only from a
// file and saturate.
uint32_t motorSpeed(float level)
{
    const float speed = level * 65535.0f;
    if (!(speed > 0.0f))
        return 0;
    return speed >= 65535.0f ? 65535u : uint32_t(speed);
}

} // namespace

// ---- Slot ----

sVibration::Slot::~Slot()
{
    release();
}

void sVibration::Slot::release()
{
    if (mpResource)
        mpResource->release();
    mpResource = nullptr;
    mActiveParts = 0;
    mSourceUnit.setUnit(nullptr);
}

// ---- sVibration ----

sVibration::sVibration()
{
    mpInstance = this;
}

sVibration::~sVibration()
{
    reset();
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sVibration::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &sVibration::getPadViewportNo, &sVibration::setPadViewportNo,
                                  &sVibration::getPadViewportCount>(this, "mPadViewportNo"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVibReqType", mVibReqType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVibPad", mVibPad));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVibCamera", mVibCamera));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVibListNo", mVibListNo));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVibPriority", mVibPriority));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mVibPos", mVibPos));
    list->addProperty(
        cUnitRef::property<&sVibration::getVibUnitObject, &sVibration::setVibUnitObject>(this, "mpVibUnit"));
    list->addProperty(P::member<P::TYPE_S32>(this, "mVibUnitParentNo", mVibUnitParentNo));
    list->addProperty(P::member<P::TYPE_F32>(this, "mVibFinishTime", mVibFinishTime));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mPadVibrationEnable", mPadVibrationEnable));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mCameraVibrationEnable", mCameraVibrationEnable));
    KxProperty vibration =
        P::accessor<P::TYPE_CLASSREF, &sVibration::getVibrationObject, &sVibration::setVibrationObject>(this,
                                                                                                        "mpVibration");
    vibration.mpClass = &rVibration::DTI();
    list->addProperty(vibration);
    list->addProperty(P::member<P::TYPE_U32>(this, "mVibrationId", mVibrationId, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaTimeScale", mDeltaTimeScale));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sVibration::getPadVibrationNum>(this, "mPadVibrationNum", KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sVibration::getCameraVibrationNum>(this, "mCameraVibrationNum", KX_PROP_READONLY));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Request", P::eventFunction<&sVibration::requestEvent>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Stop", P::eventFunction<&sVibration::stopEvent>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Finish", P::eventFunction<&sVibration::finishEvent>()));
}

KxObject* sVibration::getVibrationObject() const
{
    return mpVibration;
}

void sVibration::setVibrationObject(KxObject* object)
{
    // Another class is refused; the system keeps its resource.
    KxObject* cast = object ? object->castTo(&rVibration::DTI()) : nullptr;
    if (!object || cast)
        setVibration(static_cast<rVibration*>(cast));
}

void sVibration::setVibration(rVibration* resource)
{
    if (resource == mpVibration)
        return;
    if (mpVibration)
        mpVibration->release();
    mpVibration = resource;
    if (mpVibration)
        mpVibration->addRef();
}

void sVibration::setPadViewportNo(uint32_t pad, uint32_t viewport)
{
    if (viewport > 7)
        viewport = viewport == UINT32_MAX ? 7 : 0;
    mPadViewportNo[pad & 3] = viewport;
}

void sVibration::reset()
{
    setVibration(nullptr);
    for (Slot& slot : mSlot)
        slot.release();
    mVibrationId = 0;
    for (PadOutput& pad : mPad)
        pad = PadOutput{};
    for (CameraOutput& camera : mCamera)
        camera = CameraOutput{};
}

uint64_t sVibration::getTime()
{
    return sMain::mpInstance ? sMain::mpInstance->getTimer() : 0;
}

uint32_t sVibration::getPadVibrationNum() const
{
    uint32_t count = 0;
    for (const Slot& slot : mSlot)
        count += (slot.mActiveParts & PART_PAD) != 0;
    return count;
}

uint32_t sVibration::getCameraVibrationNum() const
{
    uint32_t count = 0;
    for (const Slot& slot : mSlot)
        count += (slot.mActiveParts & PART_CAMERA) != 0;
    return count;
}

// ---- Requests ----

sVibration::Slot* sVibration::accept(uint32_t listNo, uint32_t priority, uint32_t target, rVibration* resource)
{
    if (!resource)
        resource = mpVibration;
    if (!resource || listNo >= resource->getListNum())
        return nullptr;
    // A part of an unknown kind is never played: it counts as absent, so
    // it cannot hold a slot forever.
    const bool padPart = resource->getPadKind(listNo) == rVibration::KIND_ENVELOPE;
    const bool cameraPart = resource->getCameraKind(listNo) == rVibration::KIND_ENVELOPE;
    if (!padPart && !cameraPart)
        return nullptr;
    Slot* slot = nullptr;
    for (Slot& candidate : mSlot) {
        if (candidate.mActiveParts == 0) {
            slot = &candidate;
            break;
        }
    }
    if (!slot)
        return nullptr;
    resource->addRef();
    slot->release();
    slot->mpResource = resource;
    slot->mListNo = listNo;
    slot->mPriority = priority;
    slot->mId = mVibrationId;
    mVibrationId = (mVibrationId + 1) & 0x7FFFFFFF;
    slot->mState = 0;
    slot->mActiveParts = 0;
    if (padPart) {
        slot->mActiveParts |= PART_PAD;
        slot->mPadMask = uint8_t(target);
    } else {
        slot->mPadMask = 0;
    }
    if (cameraPart) {
        slot->mActiveParts |= PART_CAMERA;
        slot->mCameraMask = uint8_t(target >> 16);
    } else {
        slot->mCameraMask = 0;
    }
    slot->setEnvelopes(padPart ? ENV_RUNNING : ENV_DONE, padPart ? ENV_RUNNING : ENV_DONE,
                       cameraPart ? ENV_RUNNING : ENV_DONE);
    slot->mElapsed = 0;
    slot->mFadeLength = slot->mFadeElapsed = 0;
    std::fill(std::begin(slot->mGain), std::end(slot->mGain), 1.0f);
    slot->mLeftLevel = slot->mRightLevel = slot->mTargetRatio = 0.0f;
    slot->mShake = slot->mListenerPos = slot->mSourcePos = KxVector3{};
    slot->mPlacement = LISTENER_NONE;
    slot->mSourceJoint = -1;
    return slot;
}

int32_t sVibration::requestVibration(uint32_t listNo, uint32_t priority, uint32_t target, rVibration* resource)
{
    ScopedLock guard(*this);
    Slot* slot = accept(listNo, priority, target, resource);
    return slot ? int32_t(slot->mId) : kRefused;
}

int32_t sVibration::requestVibrationAt(uint32_t listNo, uint32_t priority, const KxVector3& position, uint32_t target,
                                       rVibration* resource)
{
    ScopedLock guard(*this);
    Slot* slot = accept(listNo, priority, target, resource);
    if (!slot)
        return kRefused;
    slot->mPlacement = LISTENER_CAMERA | (SOURCE_POSITION << 4);
    slot->mSourcePos = position;
    updateGains(*slot);
    return int32_t(slot->mId);
}

int32_t sVibration::requestVibrationUnit(uint32_t listNo, uint32_t priority, cUnit* unit, int32_t joint,
                                         uint32_t target, rVibration* resource)
{
    ScopedLock guard(*this);
    if (!unit || !unit->isActive())
        return kRefused;
    Slot* slot = accept(listNo, priority, target, resource);
    if (!slot)
        return kRefused;
    slot->mPlacement = LISTENER_CAMERA | (SOURCE_UNIT << 4);
    slot->mSourceUnit.setUnit(unit);
    slot->mSourceJoint = joint;
    updateGains(*slot);
    return int32_t(slot->mId);
}

void sVibration::requestTest()
{
    if (!mpVibration)
        return;
    const uint32_t target = (mVibPad & 0xFF) | ((mVibCamera & 0xFF) << 16);
    switch (mVibReqType) {
        case 1:
            requestVibrationAt(mVibListNo, mVibPriority, mVibPos, target);
            return;
        case 2:
            requestVibrationUnit(mVibListNo, mVibPriority, mpVibUnit.getUnit(), mVibUnitParentNo, target);
            return;
        default:
            requestVibration(mVibListNo, mVibPriority, target);
            return;
    }
}

void sVibration::stopVibration(int32_t id)
{
    if (id < 0)
        return;
    ScopedLock guard(*this);
    for (Slot& slot : mSlot) {
        if (slot.mActiveParts && slot.mId == uint32_t(id))
            slot.release();
    }
}

void sVibration::stopAll()
{
    ScopedLock guard(*this);
    for (Slot& slot : mSlot) {
        if (slot.mActiveParts)
            slot.release();
    }
}

void sVibration::finish(float seconds)
{
    if (!(seconds > 0.001f))
        return;
    ScopedLock guard(*this);
    const auto length = uint16_t(uint32_t(seconds * 1000.0f));
    for (Slot& slot : mSlot) {
        if (!slot.mActiveParts || slot.isFinishing())
            continue;
        slot.mState = (slot.mState & 0x0FFF) | 0x1000;
        slot.mFadeLength = length;
        slot.mFadeElapsed = 0;
    }
}

// ---- Per frame ----

void sVibration::move()
{
    const uint64_t now = getTime();
    uint32_t delta = mClock == 0 ? 0 : uint32_t(now - mClock);
    mClock = now;
    mDeltaTime = uint32_t(float(delta) * mDeltaTimeScale);

    uint32_t padPriority = 0;
    uint32_t cameraPriority = 0;
    for (Slot& slot : mSlot) {
        if (!slot.mActiveParts)
            continue;
        stepSlot(slot, mDeltaTime);
        if (slot.mActiveParts & PART_PAD)
            padPriority = std::max(padPriority, slot.mPriority);
        if (slot.mActiveParts & PART_CAMERA)
            cameraPriority = std::max(cameraPriority, slot.mPriority);
    }

    for (PadOutput& pad : mPad)
        pad = PadOutput{};
    for (CameraOutput& camera : mCamera)
        camera = CameraOutput{};

    for (const Slot& slot : mSlot) {
        if ((slot.mActiveParts & PART_PAD) && slot.mPriority == padPriority) {
            for (uint32_t k = 0; k < kPadNum; ++k) {
                if (!(slot.mPadMask & (1u << k)))
                    continue;
                mPad[k].mActive = 1;
                mPad[k].mLeft = std::max(mPad[k].mLeft, slot.mLeftLevel * slot.mGain[k]);
                mPad[k].mRight = std::max(mPad[k].mRight, slot.mRightLevel * slot.mGain[k]);
            }
        }
        if ((slot.mActiveParts & PART_CAMERA) && slot.mPriority == cameraPriority) {
            for (uint32_t k = 0; k < kCameraNum; ++k) {
                if (!(slot.mCameraMask & (1u << k)))
                    continue;
                const float gain = slot.mGain[kPadNum + k];
                mCamera[k].mActive = 1;
                mCamera[k].mEyeOffset += slot.mShake * gain;
                mCamera[k].mTargetOffset += slot.mShake * (slot.mTargetRatio * gain);
            }
        }
    }
}

void sVibration::stepSlot(Slot& slot, uint32_t milliseconds)
{
    if (sMain::mpInstance && sMain::mpInstance->isPaused()) {
        updateGains(slot);
        return;
    }
    const rVibration& resource = *slot.mpResource;
    const float mainFps = sMain::mpInstance ? sMain::mpInstance->getFps() : 60.0f;
    const auto advance = uint32_t(resource.getBaseFps() / mainFps * float(milliseconds));

    float fade = 1.0f;
    if (slot.isFinishing()) {
        const uint32_t elapsed = std::min<uint32_t>(uint32_t(slot.mFadeElapsed) + advance, 0xFFFF);
        slot.mFadeElapsed = uint16_t(elapsed);
        // A fade of length 0 ends at once.
        if (elapsed >= slot.mFadeLength) {
            slot.release();
            return;
        }
        fade = float(slot.mFadeLength - elapsed) / float(slot.mFadeLength);
    }

    const uint32_t t = slot.mElapsed;
    if (slot.mActiveParts & PART_PAD) {
        if (slot.leftEnvelope() == ENV_DONE && slot.rightEnvelope() == ENV_DONE) {
            slot.mActiveParts &= uint8_t(~PART_PAD);
        } else {
            rVibration::PadRecord record;
            const bool has = resource.getPadRecord(slot.mListNo, record);
            uint32_t left = slot.leftEnvelope();
            uint32_t right = slot.rightEnvelope();
            auto envelope = [&](uint32_t& state, float& level, float start, float end, uint32_t duration) {
                if (state != ENV_RUNNING)
                    return;
                if (!has || duration == 0) {
                    state = ENV_DONE;
                } else if (t < duration) {
                    const float u = float(t) / float(duration);
                    level = ((1.0f - u) * start + u * end) * fade;
                } else {
                    level = end * fade;
                    state = ENV_DONE;
                }
            };
            envelope(left, slot.mLeftLevel, record.leftStart, record.leftEnd, record.leftDuration);
            envelope(right, slot.mRightLevel, record.rightStart, record.rightEnd, record.rightDuration);
            slot.setEnvelopes(left, right, slot.cameraEnvelope());
        }
    }
    if (slot.mActiveParts & PART_CAMERA) {
        if (slot.cameraEnvelope() == ENV_DONE) {
            slot.mActiveParts &= uint8_t(~PART_CAMERA);
        } else {
            rVibration::CameraRecord record;
            if (resource.getCameraRecord(slot.mListNo, record) && t < record.duration) {
                // A period of 0 has no cycle to play: no shake.
                float s = 0.0f;
                if (record.period != 0)
                    s = sinTable[nearestSinTableIndex(float(t) / float(record.period) * float(kSinTableSize))];
                slot.mShake = record.amplitude * (s * fade);
                const int64_t fadeFrom = int64_t(record.duration) - int64_t(record.fadeOut);
                if (int64_t(t) > fadeFrom)
                    slot.mShake *= float(record.duration - t) / float(record.fadeOut);
                slot.mTargetRatio = record.targetRatio;
            } else {
                slot.mShake = KxVector3{};
                slot.setEnvelopes(slot.leftEnvelope(), slot.rightEnvelope(), ENV_DONE);
            }
        }
    }
    if (!slot.mActiveParts) {
        slot.release();
        return;
    }
    slot.mElapsed += advance;
    updateGains(slot);
}

void sVibration::updateGains(Slot& slot)
{
    if ((slot.mPlacement & 0x0F) == LISTENER_NONE)
        return;
    if ((slot.mPlacement >> 4) == SOURCE_UNIT) {
        cUnit* unit = slot.mSourceUnit.getUnit();
        if (unit && unit->isActive()) {
            KxObject* coord = unit->castTo(&uCoord::DTI());
            if (coord) {
                const KxMatrix44 world = static_cast<uCoord*>(coord)->getWorldMatrix(slot.mSourceJoint);
                slot.mSourcePos = {world.m[3][0], world.m[3][1], world.m[3][2]};
            }
        } else {
            // The unit is gone: the source stays where it was last seen.
            slot.mPlacement = uint8_t((slot.mPlacement & 0x0F) | (SOURCE_POSITION << 4));
        }
    }
    const rVibration& resource = *slot.mpResource;
    // Each target listens at the eye of its viewport's camera, or at the
    // slot's listener position while that viewport has none.
    auto distanceFor = [&slot](uint32_t viewport) {
        KxVector3 listener = slot.mListenerPos;
        if (sCamera::mpInstance) {
            if (uCamera* camera = sCamera::mpInstance->getViewport(viewport).mpCamera)
                listener = camera->getWorldEye();
        }
        return (listener - slot.mSourcePos).length();
    };
    rVibration::PadRecord pad;
    if (resource.getPadRecord(slot.mListNo, pad) && (pad.flags & rVibration::kAttenuationFlag)) {
        for (uint32_t k = 0; k < kPadNum; ++k) {
            if (slot.mPadMask & (1u << k))
                slot.mGain[k] = gainAt(distanceFor(mPadViewportNo[k]), pad.nearDistance, pad.farDistance);
        }
    }
    rVibration::CameraRecord camera;
    if (resource.getCameraRecord(slot.mListNo, camera) && (camera.flags & rVibration::kAttenuationFlag)) {
        for (uint32_t k = 0; k < kCameraNum; ++k) {
            if (slot.mCameraMask & (1u << k))
                slot.mGain[kPadNum + k] = gainAt(distanceFor(k), camera.nearDistance, camera.farDistance);
        }
    }
}

// ---- Readers ----

bool sVibration::isPadVibrating(uint32_t pad) const
{
    return mPadVibrationEnable && mPad[pad & 3].mActive;
}

uint32_t sVibration::mixPadLeft(uint32_t pad, uint32_t level) const
{
    return std::max(level, motorSpeed(mPad[pad & 3].mLeft));
}

uint32_t sVibration::mixPadRight(uint32_t pad, uint32_t level) const
{
    return std::max(level, motorSpeed(mPad[pad & 3].mRight));
}

void sVibration::getShakenViewMatrix(KxMatrix44& out, uint32_t cameraNo, uCamera* camera)
{
    const KxMatrix44 view = camera->getViewMatrix();
    const CameraOutput& shake = mCamera[cameraNo & 7];
    // The rotation columns are the camera's axes in the world.
    auto inCameraAxes = [&view](const KxVector3& v) {
        return KxVector3{view.m[0][0], view.m[1][0], view.m[2][0]} * v.x +
               KxVector3{view.m[0][1], view.m[1][1], view.m[2][1]} * v.y +
               KxVector3{view.m[0][2], view.m[1][2], view.m[2][2]} * v.z;
    };
    const KxVector3 eye = uCamera::eyeOfView(view) + inCameraAxes(shake.mEyeOffset);
    const KxVector3 target = camera->getTargetPosition() + inCameraAxes(shake.mTargetOffset);
    out.lookAt(eye, target, camera->mCameraUp);
}
