#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/model/model.h"
#include "engine/model/motion_math.h"

namespace {

using namespace nMotionMath;
using Motion = uModel::Motion;

constexpr float kSnap = 0.0005f;
constexpr uint32_t kSlotShift = 8;
constexpr uint32_t kSlotMask = 0xF;
constexpr uint32_t kIndexMask = 0xFF;
constexpr uint32_t kEmptySlot = 15;

// A float frame as a whole frame number a sequence walk takes; frames far
// outside any motion are pinned.
int32_t whole(float frame)
{
    constexpr float kLimit = 1e9f;
    if (!(frame > -kLimit))
        return frame != frame ? 0 : -int32_t(kLimit);
    if (!(frame < kLimit))
        return int32_t(kLimit);
    return int32_t(std::trunc(frame));
}

// The previous root pose expressed in the next loop (forward wrap) or the
// one before (backward wrap).
void wrapRootForward(Motion& m)
{
    const KxQuaternion back = inverse(m.mBaseQuat);
    m.mPrevTrans = rotate(back, m.mPrevTrans - m.mBaseTrans);
    m.mPrevQuat = multiply(back, m.mPrevQuat);
}

void wrapRootBackward(Motion& m)
{
    m.mPrevTrans = rotate(m.mBaseQuat, m.mPrevTrans) + m.mBaseTrans;
    m.mPrevQuat = multiply(m.mBaseQuat, m.mPrevQuat);
}

uint32_t bitsOf(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof(v));
    return v;
}

float floatOf(uint32_t v)
{
    float f;
    std::memcpy(&f, &v, sizeof(f));
    return f;
}

} // namespace

// ---- uModel::Motion ----

void uModel::Motion::setMotionNo(uint16_t id)
{
    mMotionNo = id;
    mState |= STATE_RESTART;
    mInterCount = mInterFrame;
    if (mInterFrame != 0.0f)
        mState |= STATE_INTERPOLATE;
}

uint32_t uModel::Motion::getKeyFrame(uint32_t curve) const
{
    return curve < mKeyFrameNum && mpKeyFrameState ? mpKeyFrameState[curve].mValue : 0;
}

float uModel::Motion::getKeyFrameFloat(uint32_t curve) const
{
    return floatOf(getKeyFrame(curve));
}

uint32_t uModel::Motion::getPrevKeyFrame(uint32_t curve) const
{
    return curve < mKeyFrameNum && mpKeyFrameState ? mpKeyFrameState[curve].mPrevValue : 0;
}

uint32_t uModel::Motion::getKeyFrameWork(uint32_t curve) const
{
    return curve < mKeyFrameNum && mpKeyFrameTable ? mpKeyFrameTable[curve].getWorkTag() : 0;
}

bool uModel::Motion::hasKeyFrame(uint32_t curve) const
{
    return curve < mKeyFrameNum && mpKeyFrameTable && mpKeyFrameTable[curve].mKeyNum != 0;
}

uint32_t uModel::Motion::getSequence(uint32_t block, int32_t from, int32_t to) const
{
    if (block >= kSequencePageNum || !mpSequence[block])
        return 0;
    return mpSequence[block]->getFlags(from, to);
}

void uModel::Motion::updateKeyFrame(float frame)
{
    if (!mpKeyFrameTable || !mpKeyFrameState)
        return;
    for (uint32_t c = 0; c < mKeyFrameNum; ++c) {
        const rMotionList::KeyFrameCurve& curve = mpKeyFrameTable[c];
        KeyFrameState& state = mpKeyFrameState[c];
        const uint32_t n = curve.mKeyNum;
        if (n == 0) {
            state.mValue = 0;
            continue;
        }
        const uint32_t last = n - 1;
        auto frameOf = [&](uint32_t k) { return float(curve.getFrame(k)); };
        uint32_t k = uint32_t(std::clamp<int32_t>(state.mKey, 0, int32_t(last)));
        if (n == 1) {
            state.mValue = curve.getValue(0);
            continue;
        }
        if (frame < frameOf(k)) {
            if (k == 0 || frame < frameOf(0)) {
                state.mKey = 0;
                state.mValue = curve.getValue(0);
                continue;
            }
            k = 0;
        }
        while (k < last && frame > frameOf(k + 1))
            ++k;
        state.mKey = int32_t(k);
        if (k == last) {
            state.mValue = curve.getValue(last);
            continue;
        }
        const uint8_t kind = curve.getKind();
        if (kind != rMotionList::KeyFrameCurve::KIND_INT && kind != rMotionList::KeyFrameCurve::KIND_FLOAT) {
            state.mValue = 0;
            continue;
        }
        const bool integer = kind == rMotionList::KeyFrameCurve::KIND_INT;
        const uint32_t rawA = curve.getValue(k), rawB = curve.getValue(k + 1);
        const float a = integer ? float(int32_t(rawA)) : floatOf(rawA);
        const float b = integer ? float(int32_t(rawB)) : floatOf(rawB);
        const float span = frameOf(k + 1) - frameOf(k);
        // Two keys on one frame: the first holds.
        const float u = span > 0.0f ? (frame - frameOf(k)) / span : 0.0f;
        float v;
        switch (curve.getInterpolation(k)) {
            case rMotionList::KeyFrameCurve::INTERP_STEP:
                v = a;
                break;
            case rMotionList::KeyFrameCurve::INTERP_LINEAR:
                v = a + (b - a) * u;
                break;
            case rMotionList::KeyFrameCurve::INTERP_HERMITE: {
                const float m0 = curve.getTangent0(k), m1 = curve.getTangent1(k);
                v = a + m0 * u + (3 * b - 3 * a - 2 * m0 - m1) * u * u + (2 * a + m0 - 2 * b + m1) * u * u * u;
                break;
            }
            default:
                v = 0.0f;
                break;
        }
        if (integer) {
            const bool known = curve.getInterpolation(k) <= rMotionList::KeyFrameCurve::INTERP_HERMITE;
            state.mValue = known ? rawA + uint32_t(whole(v - a)) : 0;
        } else {
            state.mValue = bitsOf(v);
        }
    }
}

// ---- uModel: layers ----

const rMotionList::Motion* uModel::getMotion(uint32_t id) const
{
    if (id == Motion::kNoMotion)
        return nullptr;
    const rMotionList* list = mpMotionList[(id >> kSlotShift) & kSlotMask];
    return list ? list->getMotion(id & kIndexMask) : nullptr;
}

void uModel::setMotionList(uint32_t slot, rMotionList* list)
{
    if (slot >= kMotionListNum)
        return;
    if (list)
        list->addRef();
    if (mpMotionList[slot])
        mpMotionList[slot]->release();
    mpMotionList[slot] = list;
    for (uint32_t i = 0; i < mBlendNum; ++i) {
        Motion& m = mMotion[i];
        const uint32_t selected =
            m.mMotionNo == Motion::kNoMotion ? kEmptySlot : (m.mMotionNo >> kSlotShift) & kSlotMask;
        if (selected == slot)
            m.mState = Motion::STATE_RESTART;
    }
}

void uModel::setMotionLayerNum(uint32_t count)
{
    count = std::min(count, kMotionLayerNum);
    if (count == mBlendNum)
        return;
    mBlendNum = count;
    if (!getModel() || mJoints.empty())
        return;
    for (uint32_t i = 0; i < kMotionLayerNum; ++i) {
        Motion& m = mMotion[i];
        m.mJointWork.assign(i < count ? mJoints.size() : 0, JointWork{});
        if (i < count)
            m.mState |= Motion::STATE_RESTART;
    }
}

bool uModel::setMainMotion(uint32_t id, float interpolation, float start, float speed, uint32_t attr)
{
    return setMotion(0, id, interpolation, start, speed, attr);
}

bool uModel::setMotion(uint32_t layer, uint32_t id, float interpolation, float start, float speed, uint32_t attr)
{
    if (layer >= mBlendNum)
        return false;
    Motion& m = mMotion[layer];
    float s = start;
    if (attr & Motion::ATTR_CHAIN_START)
        s = m.mOvershoot + start;
    m.mStartFrame = start;
    m.mInterFrame = interpolation;
    m.mState = m.mPrevState = Motion::STATE_RESTART;
    if (layer != 0 || m.mMotionNo != Motion::kNoMotion) {
        m.mInterCount = interpolation;
        m.mInterRate = 1.0f;
        m.mState = Motion::STATE_INTERPOLATE | Motion::STATE_RESTART;
    } else {
        m.mInterCount = 0.0f;
        m.mInterRate = 0.0f;
    }
    m.mMotionNo = uint16_t(id);
    m.mSpeed = speed;
    m.mAttr = attr;
    m.mBlend = 1.0f;
    m.mLoopFrame = 0.0f;
    const rMotionList::Motion* motion = getMotion(id & 0xFFFF);
    if (getModel() && motion) {
        m.mFrameMax = float(motion->getFrameCount()) - 1.0f;
        const int32_t low = whole(std::min(std::max(start, 0.0f), m.mFrameMax));
        s = std::min(s, m.mFrameMax);
        m.mFrame = m.mFrameShown = s;
        const int32_t high = whole(s);
        if (motion->getLoopFrame() < 0)
            m.mAttr |= Motion::ATTR_NO_LOOP;
        for (uint32_t k = 0; k < kSequencePageNum; ++k) {
            m.mpSequence[k] = motion->hasSequence() ? &motion->getSequenceBlock(k) : nullptr;
            m.mSequence[k] = m.getSequence(k, low, high);
        }
        for (uint32_t c = 0; c < KeyFrameNum; ++c) {
            KeyFrameState& state = m.mpKeyFrameState[c];
            state.mPrevValue = state.mValue;
            state.mValue = 0;
            state.mKey = 0;
        }
        m.mKeyFrameNum = std::min(motion->getCurveNum(), KeyFrameNum);
        m.mpKeyFrameTable = motion->getCurves();
        m.updateKeyFrame(float(high));
        return true;
    }
    m.mAttr &= ~(Motion::ATTR_SCALE_TRACKS | Motion::ATTR_FULL_SAMPLER | Motion::ATTR_FULL_PRODUCT);
    m.mFrame = m.mStartFrame = m.mFrameShown = m.mFrameMax = 0.0f;
    std::fill(std::begin(m.mSequence), std::end(m.mSequence), 0u);
    m.mMotionNo = Motion::kNoMotion;
    m.mKeyFrameNum = 0;
    m.mpKeyFrameTable = nullptr;
    for (uint32_t c = 0; c < KeyFrameNum; ++c)
        m.mpKeyFrameState[c].mKey = 0;
    return false;
}

void uModel::updateMotion()
{
    if (!getModel() || mBlendNum == 0)
        return;
    bool pending = false;
    for (uint32_t i = 0; i < mBlendNum; ++i)
        pending |= (mMotion[i].mState & Motion::STATE_RESTART) != 0;
    if (pending)
        bindMotion();
    uint32_t attr = mStickyAttr;
    for (uint32_t i = 0; i < mBlendNum; ++i)
        attr |= mMotion[i].mAttr;
    mMotionCalcFlag = (mMotionCalcFlag & ~CALC_ATTR_MASK) | (attr & CALC_ATTR_MASK);
    calcMotion();
    for (uint32_t i = 0; i < mBlendNum; ++i)
        advanceLayer(i);
}

void uModel::advanceLayer(uint32_t index)
{
    Motion& m = mMotion[index];
    const float dt = mDeltaTime;
    if ((m.mState & Motion::STATE_INTERPOLATE) && (m.mInterCount != 0.0f || m.mInterRate != 0.0f)) {
        m.mInterCount -= dt;
        if (m.mInterCount <= 0.0f) {
            m.mInterCount = 0.0f;
            m.mInterRate = 0.0f;
            m.mState &= ~Motion::STATE_INTERPOLATE;
            for (uint32_t j = 0; j < mJointCapture.size(); ++j) {
                if (mJointCapture[j].mLayer == int32_t(index))
                    mJointCapture[j].mLayer = -1;
            }
        } else {
            m.mInterRate = m.mInterFrame == 0.0f ? 0.0f : m.mInterCurve.evaluate(m.mInterCount / m.mInterFrame);
        }
    }
    if (m.mMotionNo == Motion::kNoMotion) {
        m.mState |= Motion::STATE_END_NEXT | Motion::STATE_END;
        return;
    }
    const float step = m.mSpeed * dt;
    float over = 0.0f;
    if ((m.mState & Motion::STATE_END) && !(m.mPrevState & Motion::STATE_END_NEXT)) {
        over = m.mFrameShown + m.mLastStep + step - m.mFrameMax;
    } else if (m.mState & Motion::STATE_END_NEXT) {
        over = m.mFrame + step - m.mFrameMax;
        if (over < 0.0f)
            over = m.mLastStep + m.mFrame - m.mFrameMax;
    }
    m.mOvershoot = std::max(over, 0.0f);

    const bool frozen = (m.mAttr & Motion::ATTR_FREEZE) != 0;
    m.mFrameShown = m.mFrame;
    if (!frozen)
        m.mFrame += step;
    m.mPrevState = m.mState;
    m.mState &= 0xFF02;

    const float e = std::trunc(m.mFrameMax);
    const float loop = m.mFrameMax - m.mLoopFrame;
    const bool loops = !(m.mAttr & Motion::ATTR_NO_LOOP);
    bool looped = false;
    float backwardLow = 0.0f;
    auto reachEnd = [&m] { m.mState = uint16_t((m.mState & 0xFF06) | Motion::STATE_END); };
    if (step >= 0.0f) {
        const float n = std::trunc(m.mFrame + kSnap);
        const float moved = m.mFrame;
        if (std::trunc(m.mFrame) != n)
            m.mFrame = n;
        if (std::trunc(moved + step + kSnap) >= e)
            m.mState |= Motion::STATE_END_NEXT;
        if (!loops) {
            if (n >= e) {
                reachEnd();
                m.mFrame = m.mFrameMax;
            } else {
                m.mState &= ~Motion::STATE_END;
            }
        } else if (e > 0.0f) {
            if (n < e) {
                m.mState &= ~Motion::STATE_END;
            } else {
                reachEnd();
                looped = true;
                if (loop > 0.0f) {
                    do {
                        const float next = m.mFrame - loop;
                        if (next == m.mFrame) {
                            // Too large to step back by a loop: one wrap by
                            // the remainder.
                            m.mFrame = m.mLoopFrame + std::fmod(m.mFrame - m.mLoopFrame, loop);
                            wrapRootForward(m);
                            break;
                        }
                        m.mFrame = next;
                        wrapRootForward(m);
                    } while (std::trunc(m.mFrame + kSnap) >= e);
                } else {
                    m.mFrame = m.mFrameMax;
                }
            }
        }
    } else {
        backwardLow = std::trunc(m.mFrame - kSnap);
        if (std::trunc(m.mFrame) != backwardLow)
            m.mFrame = std::trunc(m.mFrame);
        if (m.mFrame + step < 0.0f)
            m.mState |= Motion::STATE_END_NEXT;
        if (!loops) {
            if (m.mFrame < 0.0f) {
                m.mState |= Motion::STATE_END;
                m.mFrame = 0.0f;
            } else {
                m.mState &= ~Motion::STATE_END;
            }
        } else if (m.mFrameMax > 0.0f) {
            if (m.mFrame < 0.0f)
                m.mState |= Motion::STATE_END;
            else
                m.mState &= ~Motion::STATE_END;
            if (loop > 0.0f) {
                while (m.mFrame < 0.0f) {
                    const float next = m.mFrame + loop;
                    if (next == m.mFrame) {
                        m.mFrame = m.mFrameMax - std::fmod(-m.mFrame, loop);
                        wrapRootBackward(m);
                        break;
                    }
                    m.mFrame = next;
                    wrapRootBackward(m);
                }
            } else if (m.mFrame < 0.0f) {
                // No loop length to wrap by: the frame stops at 0.
                m.mFrame = 0.0f;
            }
            backwardLow = std::trunc(m.mFrame + kSnap);
        }
    }
    if (m.mFrameMax == 1.0f)
        m.mState |= Motion::STATE_END_NEXT;

    if (frozen) {
        m.mLastStep = step;
        return;
    }
    // The sequence ranges the advance passed.
    const int32_t p = whole(m.mFrameShown);
    const int32_t n = whole(m.mFrame + kSnap);
    const int32_t end = whole(e);
    int32_t ranges[2][2];
    int rangeNum = 0;
    auto add = [&](int32_t lo, int32_t hi) {
        ranges[rangeNum][0] = std::min(lo, end - 1);
        ranges[rangeNum][1] = std::min(hi, end - 1);
        ++rangeNum;
    };
    if (step < 0.0f) {
        add(whole(backwardLow), p);
    } else if (looped) {
        if (p < end)
            add(p + 1, end);
        add(whole(m.mLoopFrame), n);
    } else {
        int32_t lo = n <= p ? p : p + 1;
        if (p >= end)
            lo = end;
        const int32_t hi = std::min(n, end);
        add(lo, hi);
        if ((m.mState & Motion::STATE_END_NEXT) && !(m.mAttr & Motion::ATTR_NO_REMAIN_SEQUENCE))
            add(hi, end);
    }
    for (uint32_t k = 0; k < kSequencePageNum; ++k) {
        m.mPrevSequence[k] = m.mSequence[k];
        uint32_t flags = 0;
        for (int r = 0; r < rangeNum; ++r)
            flags |= m.getSequence(k, ranges[r][0], ranges[r][1]);
        m.mSequence[k] = flags;
    }
    if (m.mpKeyFrameState) {
        for (uint32_t c = 0; c < KeyFrameNum; ++c)
            m.mpKeyFrameState[c].mPrevValue = m.mpKeyFrameState[c].mValue;
    }
    m.updateKeyFrame(m.mFrame);
    m.mLastStep = step;
}

void uModel::Motion::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using L = Motion;
    list->addProperty(P::accessor<P::TYPE_U32, &L::getMotionNo, &L::setMotionNo>(this, "mMotionNo", 0x80));
    list->addProperty(P::accessor<P::TYPE_U32, &L::getMotionNo, &L::setMotionNo>(this, "mMotionNoHex", 0x82));
    list->addProperty(P::accessor<P::TYPE_F32, &L::getFrame, &L::setFrame>(this, "mFrame", 0x80));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFrameMax", mFrameMax, 0x01));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSpeed", mSpeed));
    list->addProperty(P::member<P::TYPE_F32>(this, "mBlend", mBlend));
    list->addProperty(P::member<P::TYPE_F32>(this, "mInterCount", mInterCount, 0x01));
    list->addProperty(P::member<P::TYPE_F32>(this, "mInterFrame", mInterFrame));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLoopFrame", mLoopFrame));
    list->addProperty(P::member<P::TYPE_U16>(this, "mState", mState, 0x03));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttr", mAttr, 0x800));
    list->addProperty(P::member<P::TYPE_EASECURVE>(this, "mInterCurve", mInterCurve));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSequence", mSequence, 0x820));
    list->addProperty(P::member<P::TYPE_U32>(this, "mPrevSequence", mPrevSequence, 0x820));
    list->addProperty(P::accessor<P::TYPE_U32, &L::getKeyFrameNum>(this, "KeyFrameNum", 0x83));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &L::hasKeyFrame, nullptr, &L::getKeyFrameNum>(this, "HasKeyFrame", 0xA3));
    list->addProperty(P::accessor<P::TYPE_U32, &L::getKeyFrame, nullptr, &L::getKeyFrameNum>(this, "KeyFrame", 0xA3));
    list->addProperty(
        P::accessor<P::TYPE_U32, &L::getPrevKeyFrame, nullptr, &L::getKeyFrameNum>(this, "PrevKeyFrame", 0xA3));
    list->addProperty(
        P::accessor<P::TYPE_U16, &L::getKeyFrameWork, nullptr, &L::getKeyFrameNum>(this, "KeyFrameWork", 0xA3));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPrevTrans", mPrevTrans, 0x01));
    list->addProperty(P::member<P::TYPE_QUATERNION>(this, "mPrevQuat", mPrevQuat, 0x01));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mBaseTrans", mBaseTrans, 0x01));
    list->addProperty(P::member<P::TYPE_QUATERNION>(this, "mBaseQuat", mBaseQuat, 0x01));
}
