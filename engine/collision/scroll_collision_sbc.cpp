#include "engine/collision/scroll_collision_sbc.h"

#include <cmath>
#include <cstdint>

#include "engine/collision/collision_resource.h"
#include "engine/collision/collision_system.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(uScrollCollisionSbc, uScrollCollision, 0, 0)

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr uint32_t kNoMoveLine = 127;

sCollision* collision()
{
    return sCollision::mpInstance;
}

// The owner word a body keeps for the queries' ignore test: the low 32 bits
// of the owner's address (the query parameter carries 32 bits).
int32_t ownerWord(const KxObject* owner)
{
    return int32_t(uint32_t(reinterpret_cast<uintptr_t>(owner)));
}

bool differs(float a, float b)
{
    return std::fabs(a - b) > kEpsilon;
}

} // namespace

uScrollCollisionSbc::uScrollCollisionSbc() = default;

uScrollCollisionSbc::~uScrollCollisionSbc()
{
    if (collision() && !mFlgBorrowedHandle)
        collision()->unregisterSbc(uint32_t(SbcHandle));
    SbcHandle = -1;
    if (mpResource)
        mpResource->release();
    mpResource = nullptr;
}

void uScrollCollisionSbc::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using U = uScrollCollisionSbc;
    uScrollCollision::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &U::getOwnerRef, &U::setOwnerRef>(this, "Owner", 0x90));
    list->addProperty(KxProperty(this, "Resource(rCollision)", "resource",
                                 P::getter<P::TYPE_CLASSREF, &U::getResourceRef>(),
                                 P::setter<P::TYPE_CLASSREF, &U::setResourceRef>(), 0x80, nullptr, nullptr));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getHandleValue, &U::setHandleValue>(this, "SbcHandle", 0x3));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getSbcTypeValue, &U::setSbcTypeValue>(this, "SbcType", 0x80));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getSbcGroupValue, &U::setSbcGroupValue>(this, "SbcGroup", 0x80));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getConnectEnable, &U::setConnectEnable>(this, "ConnectEnable", 0x83));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Connect ON", P::eventFunction<&U::connectOn>(), 0, 0xA));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Connect OFF", P::eventFunction<&U::connectOff>(), 0, 0xA));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getUseJointNoFlag, &U::setUseJointNoFlag>(this, "UseJointNo(Flag)", 0x82));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getUseJointIndexFlag, &U::setUseJointIndexFlag>(
        this, "UseJointIndex(Flag)", 0x82));
    list->addProperty(P::member<P::TYPE_U32>(this, "UseJointNo", UseJointNo, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U32>(this, "JointIndex", JointIndex, KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getUseJointWorldMatrix, &U::setUseJointWorldMatrix>(
        this, "UseJointWorldMatrix", 0x82));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "EraseWorldMatrixScale", EraseWorldMatrixScale));
    list->addProperty(P::member<P::TYPE_U32>(this, "OffsetMode", OffsetMode));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "Offset", Offset));
    list->addProperty(P::member<P::TYPE_U32>(this, "LimitMode", LimitMode));
    list->addProperty(P::member<P::TYPE_U32>(this, "TargetPartsIndex", TargetPartsIndex));
    list->addProperty(P::member<P::TYPE_U32>(this, "TargetPartsID", TargetPartsID));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getOwnerMoveSyncEnable, &U::setOwnerMoveSyncEnable>(
        this, "OwnerMoveSyncEnable", 0x80));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getSbcActiveValue, &U::setSbcActiveValue>(this, "Sbc Active", 0x80));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgNextForceUpdate", mFlgNextForceUpdate, 0x3));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgNextForceResetset", mFlgNextForceResetset, 0x3));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Move", mFlgOwnerMoving, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "Pos", Pos, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_QUATERNION>(this, "Qt", Qt, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_MATRIX44>(this, "WMat", WMat, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "ConnectModelJoint(IO)", mFlgConnectJoint, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "ConnectModelJointIndex(IO)", mFlgUseJointIndex, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "UseJointIndex(IO)", JointIndex, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "ConnectJointNo(IO)", mFlgConnectJoint, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "UseJointNo(IO)", UseJointNo, KX_PROP_READONLY));
}

KxObject* uScrollCollisionSbc::getOwnerRef() const
{
    return mpOwner;
}

void uScrollCollisionSbc::setOwnerRef(KxObject* owner)
{
    setOwner(owner && owner->isKindOf(&uCoord::DTI()) ? static_cast<uCoord*>(owner) : nullptr);
}

KxObject* uScrollCollisionSbc::getResourceRef() const
{
    return mpResource;
}

void uScrollCollisionSbc::setResourceRef(KxObject* resource)
{
    setResource(resource && resource->isKindOf(&rCollision::DTI()) ? static_cast<rCollision*>(resource) : nullptr);
}

uint32_t uScrollCollisionSbc::getSbcTypeValue() const
{
    return collision() ? collision()->getSbcType(uint32_t(SbcHandle)) : 0;
}

void uScrollCollisionSbc::setSbcTypeValue(uint32_t type)
{
    if (collision())
        collision()->setSbcType(uint32_t(SbcHandle), type);
}

uint32_t uScrollCollisionSbc::getSbcGroupValue() const
{
    return collision() ? collision()->getSbcGroup(uint32_t(SbcHandle)) : 0;
}

void uScrollCollisionSbc::setSbcGroupValue(uint32_t mask)
{
    if (collision())
        collision()->setSbcGroup(mask, uint32_t(SbcHandle));
}

bool uScrollCollisionSbc::getSbcActiveValue() const
{
    return collision() && collision()->isSbcActive(uint32_t(SbcHandle));
}

void uScrollCollisionSbc::setOwner(uCoord* owner)
{
    if (owner == mpOwner)
        return;
    mpOwner = owner;
    mFlgOwnerMoving = false;
    if (!owner)
        return;
    // The owner must have moved before this unit does.
    const uint32_t line = owner->getMoveLine();
    if (line != kNoMoveLine && line >= getMoveLine()) {
        mpOwner = nullptr;
        return;
    }
    mFlgKillWithOwner = true;
    Pos = getPos();
    Qt = *getQuat();
    if (collision())
        collision()->setSbcOwner(ownerWord(owner), uint32_t(SbcHandle));
}

void uScrollCollisionSbc::setResource(rCollision* resource)
{
    sCollision* system = collision();
    if (!system)
        return;
    const uint32_t handle = uint32_t(SbcHandle);
    const bool exists = SbcHandle != -1 && handle < system->getSbcNum() && system->getSbcResource(handle);
    if (exists && system->getSbcResource(handle) == resource) {
        if (mpResource != resource) {
            if (mpResource)
                mpResource->release();
            mpResource = resource;
            if (resource)
                resource->addRef();
        }
        return;
    }
    const uint32_t type = exists ? system->getSbcType(handle) : 0xFFFFFFFF;
    const uint32_t group = exists ? system->getSbcGroupNo(handle) : 0;
    if (!mFlgBorrowedHandle)
        system->unregisterSbc(handle);
    SbcHandle = -1;
    if (mpResource)
        mpResource->release();
    mpResource = nullptr;
    if (resource) {
        SbcHandle = int32_t(system->registerSbc(resource, type, group));
        mpResource = resource;
        resource->addRef();
    }
}

void uScrollCollisionSbc::setSbcHandle(int32_t handle)
{
    if (!mFlgBorrowedHandle && collision())
        collision()->unregisterSbc(uint32_t(SbcHandle));
    SbcHandle = -1;
    if (mpResource)
        mpResource->release();
    mpResource = nullptr;
    mFlgBorrowedHandle = true;
    SbcHandle = handle;
}

void uScrollCollisionSbc::setJointNo(uint32_t jointNo)
{
    mFlgConnectJoint = true;
    mFlgUseJointIndex = false;
    JointIndex = 0;
    mFlgUseJointNo = true;
    UseJointNo = jointNo;
}

void uScrollCollisionSbc::connectOff()
{
    mFlgConnectJoint = false;
    mFlgUseJointIndex = false;
    mFlgUseJointNo = false;
    JointIndex = 0;
    UseJointNo = 0;
}

void uScrollCollisionSbc::setUseJointNoFlag(bool on)
{
    JointIndex = 0;
    mFlgConnectJoint = on;
    mFlgUseJointIndex = false;
    mFlgUseJointNo = on;
    if (!on)
        UseJointNo = 0;
}

void uScrollCollisionSbc::setUseJointIndexFlag(bool on)
{
    mFlgUseJointNo = false;
    UseJointNo = 0;
    mFlgConnectJoint = on;
    mFlgUseJointIndex = on;
    if (!on)
        JointIndex = 0;
}

const uModel::Joint* uScrollCollisionSbc::getConnectJoint()
{
    if (!mpOwner || !mFlgConnectJoint || !mpOwner->isKindOf(&uModel::DTI()))
        return nullptr;
    auto* model = static_cast<uModel*>(mpOwner);
    if (mFlgUseJointIndex)
        return JointIndex != kNoJointIndex ? model->getJoint(JointIndex) : nullptr;
    if (mFlgUseJointNo)
        return model->getJointFromNo(UseJointNo);
    return nullptr;
}

KxVector3 uScrollCollisionSbc::getPos()
{
    if (!mpOwner)
        return {};
    const uModel::Joint* joint = getConnectJoint();
    KxVector3 base =
        joint ? KxVector3(joint->mWmat.m[3][0], joint->mWmat.m[3][1], joint->mWmat.m[3][2]) : KxVector3(mpOwner->mPos);
    if (OffsetMode == OFFSET_WORLD) {
        base += Offset;
    } else if (OffsetMode == OFFSET_LOCAL) {
        KxMatrix44 rotation;
        rotation.setQuaternion(*getQuat());
        base += rotation.transformVector(Offset);
    }
    return base;
}

const KxQuaternion* uScrollCollisionSbc::getQuat()
{
    if (!mpOwner)
        return &KxQuaternion::IDENTITY;
    const uModel::Joint* joint = getConnectJoint();
    return joint ? &joint->mQuat : &mpOwner->mQuat;
}

KxMatrix44 uScrollCollisionSbc::getWorldMatrix()
{
    if (!mpOwner)
        return KxMatrix44::IDENTITY;
    const uModel::Joint* joint = getConnectJoint();
    KxMatrix44 m = joint ? joint->mWmat : mpOwner->getWorldMatrixRef();
    if (EraseWorldMatrixScale) {
        for (int r = 0; r < 3; ++r) {
            const KxVector4 row = m.getRow(r);
            const float length = std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z + row.w * row.w);
            if (length >= kEpsilon)
                m.setRow(r, row * (1.0f / length));
        }
    }
    KxVector3 shift;
    if (OffsetMode == OFFSET_WORLD)
        shift = Offset;
    else if (OffsetMode == OFFSET_LOCAL)
        shift = m.transformVector(Offset);
    m.m[3][0] += shift.x;
    m.m[3][1] += shift.y;
    m.m[3][2] += shift.z;
    return m;
}

bool uScrollCollisionSbc::ownerMoving() const
{
    return mpOwner && mpOwner->getMove();
}

void uScrollCollisionSbc::sendActive(bool active)
{
    sCollision* system = collision();
    const uint32_t handle = uint32_t(SbcHandle);
    switch (LimitMode) {
        case LIMIT_BODY:
            system->setSbcActive(handle, active);
            break;
        case LIMIT_PART_INDEX:
            system->setSbcPartValue(handle, TargetPartsIndex, active);
            break;
        case LIMIT_PARTS_ID:
            system->setSbcPartValueById(handle, TargetPartsID, active);
            break;
        default:
            break;
    }
}

bool uScrollCollisionSbc::setSbcActive(bool active)
{
    sCollision* system = collision();
    if (!system || SbcHandle == -1 || OwnerMoveSyncEnable)
        return false;
    if (system->isSbcActive(uint32_t(SbcHandle)) == active)
        return true;
    sendActive(active);
    if (active) {
        mFlgNextForceUpdate = true;
        mFlgNextForceResetset = true;
    }
    return true;
}

void uScrollCollisionSbc::move()
{
    if (mFlgKillWithOwner && (!mpOwner || mpOwner->getState() == STATE_DYING || mpOwner->getState() == STATE_DELETE)) {
        kill();
        return;
    }
    sCollision* system = collision();
    if (!mpOwner || !system)
        return;
    if (SbcHandle == -1) {
        mFlgOwnerMoving = false;
        return;
    }
    const uint32_t handle = uint32_t(SbcHandle);
    const bool moving = ownerMoving();
    if (!mFlgBorrowedHandle && OwnerMoveSyncEnable) {
        sendActive(moving);
        if (LimitMode <= LIMIT_PARTS_ID && !moving) {
            mFlgOwnerMoving = false;
            return;
        }
    }

    bool still = true;
    bool reset = false;
    bool changed = false;
    KxVector3 p;
    KxQuaternion q;
    KxMatrix44 m;
    if (UseJointWorldMatrix) {
        m = getWorldMatrix();
        bool identity = true;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                changed = changed || differs(m.m[r][c], WMat.m[r][c]);
                identity = identity && m.m[r][c] == KxMatrix44::IDENTITY.m[r][c];
            }
        }
        if (moving && !(mFlgOwnerMoving && changed) && identity)
            reset = true;
    } else {
        p = getPos();
        q = *getQuat();
        changed = differs(p.x, Pos.x) || differs(p.y, Pos.y) || differs(p.z, Pos.z) || differs(q.x, Qt.x) ||
                  differs(q.y, Qt.y) || differs(q.z, Qt.z) || differs(q.w, Qt.w);
        const bool identity =
            p.x == 0.0f && p.y == 0.0f && p.z == 0.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f;
        if (moving) {
            if (mFlgOwnerMoving && changed)
                still = false;
            else if (identity)
                reset = true;
            else
                still = true;
        }
    }
    if (mFlgNextForceUpdate)
        still = mFlgNextForceResetset;

    if (reset) {
        switch (LimitMode) {
            case LIMIT_BODY:
                system->resetSbcMove(handle);
                break;
            case LIMIT_PART_INDEX:
                system->resetSbcPartMove(handle, TargetPartsIndex);
                break;
            case LIMIT_PARTS_ID:
                system->resetSbcPartsMoveById(handle, TargetPartsID);
                break;
            default:
                break;
        }
    } else if (mFlgNextForceUpdate || changed || still != mLastStill || (moving && !mFlgOwnerMoving)) {
        switch (LimitMode) {
            case LIMIT_BODY:
                UseJointWorldMatrix ? system->moveSbc(handle, m, still) : system->moveSbc(handle, p, q, still);
                break;
            case LIMIT_PART_INDEX:
                UseJointWorldMatrix ? system->moveSbcPart(handle, TargetPartsIndex, m, still)
                                    : system->moveSbcPart(handle, TargetPartsIndex, p, q, still);
                break;
            case LIMIT_PARTS_ID:
                UseJointWorldMatrix ? system->moveSbcPartsById(handle, TargetPartsID, m, still)
                                    : system->moveSbcPartsById(handle, TargetPartsID, p, q, still);
                break;
            default:
                break;
        }
    }

    mLastStill = still;
    mFlgOwnerMoving = moving;
    if (UseJointWorldMatrix) {
        WMat = m;
    } else {
        Pos = p;
        Qt = q;
    }
    mFlgNextForceUpdate = false;
}
