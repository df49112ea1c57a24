#include "engine/collision/geometry/geometry2_group.h"

#include <algorithm>

#include "engine/collision/geometry/geometry2_group_resource.h"
#include "engine/collision/geometry/geometry2_unit.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE(uGeometry2Group, uGeometry2Base, 0, 0)

uGeometry2Group::uGeometry2Group()
{
    mGeometryGroupArray.setAutoDelete(true);
    mGeometryGroupArray.setElementDti(&uGeometry2::DTI());
    mMemberClass.setDti(&uGeometry2::DTI());
}

uGeometry2Group::~uGeometry2Group()
{
    deleteMembers();
    if (mpResource)
        mpResource->release();
    mpResource = nullptr;
}

void uGeometry2Group::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using G = uGeometry2Group;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "OwnerInfo", mOwnerSystem));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mOwnerSystem", mOwnerSystem));
    for (int k = 0; k < 2; ++k)
        list->addProperty(KxProperty(this, "Resource", "resource", P::getter<P::TYPE_CLASSREF, &G::getResourceObject>(),
                                     P::setter<P::TYPE_CLASSREF, &G::setResourceObject>(), 0, nullptr, nullptr));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "描画ON", P::eventFunction<&G::dispOn>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "描画OFF", P::eventFunction<&G::dispOff>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "リロード", P::eventFunction<&G::reload>()));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "マルチスレッドON/OFF", mFlgMultiThread));
    list->addProperty(P::member<P::TYPE_U32>(this, "最小グループ数", mMinGroupNum));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "GeometryGroup", mGeometryGroupArray));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mGeometryGroupArray", mGeometryGroupArray));
}

KxObject* uGeometry2Group::getResourceObject() const
{
    return mpResource;
}

void uGeometry2Group::setResourceObject(KxObject* object)
{
    setResource(object && object->isKindOf(&rGeometry2Group::DTI()) ? static_cast<rGeometry2Group*>(object) : nullptr);
}

uGeometry2* uGeometry2Group::getMember(uint32_t i) const
{
    KxObject* member = mGeometryGroupArray.get(i);
    return member && member->isKindOf(&uGeometry2::DTI()) ? static_cast<uGeometry2*>(member) : nullptr;
}

void uGeometry2Group::deleteMembers()
{
    mGeometryGroupArray.setAutoDelete(true);
    mGeometryGroupArray.clear(false);
}

void uGeometry2Group::setResource(rGeometry2Group* resource)
{
    // The old resource goes last: members read their sets until they have
    // the new ones.
    rGeometry2Group* old = mpResource;
    if (resource)
        resource->addRef();
    mpResource = resource;
    if (resource) {
        rebuild();
        mTickets.assign(getMemberNum(), 0);
    } else {
        deleteMembers();
        mTickets.clear();
    }
    if (old)
        old->release();
}

void uGeometry2Group::setOwner(KxObject* owner)
{
    if (!mOwnerSystem.registOwner(owner))
        return;
    for (uint32_t i = 0; i < getMemberNum(); ++i) {
        if (uGeometry2* member = getMember(i))
            member->setOwner(owner);
    }
}

void uGeometry2Group::rebuild()
{
    if (!mpResource)
        return;
    const uint32_t n = mpResource->getGeometryNum();
    if (n == 0) {
        deleteMembers();
        return;
    }
    const uint32_t m = getMemberNum();
    if (n < m) {
        mGeometryGroupArray.setAutoDelete(true);
        mGeometryGroupArray.resize(n); // deletes members m - 1 down to n
    }
    for (uint32_t i = m; i < n; ++i) {
        const KxDTI* type = mGeometryGroupArray.getElementDti();
        KxObject* made = type ? type->createInstance() : nullptr;
        if (made && !made->isKindOf(&uGeometry2::DTI())) {
            delete made;
            made = nullptr;
        }
        if (!mGeometryGroupArray.push(made)) {
            delete made;
            break;
        }
        if (auto* member = static_cast<uGeometry2*>(made)) {
            member->mpGeometryGroupUnit = this;
            member->setOwner(mOwnerSystem.mpOwner);
        }
    }
    for (uint32_t i = 0; i < std::min(n, getMemberNum()); ++i) {
        if (uGeometry2* member = getMember(i))
            member->setResource(mpResource->getGeometry(i));
    }
}

void uGeometry2Group::moveMemberJob(uint32_t i)
{
    if (uGeometry2* member = getMember(i))
        member->move();
    if (mPendingJobs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        mJobsDone.set();
}

void uGeometry2Group::move()
{
    if (!mOwnerSystem.isOwnerAlive()) {
        kill();
        return;
    }
    const uint32_t count = getMemberNum();
    sMain* main = sMain::mpInstance;
    if (!main || !mFlgMultiThread || count <= mMinGroupNum) {
        for (uint32_t i = 0; i < count; ++i) {
            if (uGeometry2* member = getMember(i))
                member->move();
        }
        return;
    }
    mTickets.resize(count, 0);
    mPendingJobs.store(count, std::memory_order_release);
    for (uint32_t i = 0; i < count; ++i) {
        mTickets[i] = main->addDelayJob<&uGeometry2Group::moveMemberJob>(this, i);
        // A full ring runs the member here.
        if (mTickets[i] == sMain::kDelayJobRefused)
            moveMemberJob(i);
    }
    // Blocks until the last member's job has finished: nothing sees a
    // half-moved group.
    mJobsDone.wait();
}

void uGeometry2Group::postMove()
{
    for (uint32_t i = 0; i < getMemberNum(); ++i) {
        if (uGeometry2* member = getMember(i))
            member->postMove();
    }
}

void uGeometry2Group::lateUpdate()
{
    for (uint32_t i = 0; i < getMemberNum(); ++i) {
        if (uGeometry2* member = getMember(i))
            member->lateUpdate();
    }
}

void uGeometry2Group::draw(cDraw* list)
{
    for (uint32_t i = 0; i < getMemberNum(); ++i) {
        if (uGeometry2* member = getMember(i))
            member->draw(list);
    }
}

void uGeometry2Group::setDisp(bool)
{
    // Members have nothing to show.
}
