#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/collision/geometry/geometry2_base.h"
#include "engine/collision/owner_system.h"
#include "engine/math/collision_util/array_ex.h"
#include "engine/math/collision_util/dti_selecter.h"
#include "platform/event.h"

class rGeometry2Group;
class uGeometry2;

// Shows every set of a "geog" group at once: one uGeometry2 member per set,
// all given the group's owner and moved by the group, on the delay-job
// threads when there are more than a few of them. The group owns its
// members and holds one reference on its resource.
class uGeometry2Group : public uGeometry2Base {
    KX_DTI_DECLARE(uGeometry2Group)

public:
    uGeometry2Group();
    // Deletes the members and releases the resource.
    ~uGeometry2Group() override;

    void registerProperties(KxPropertyList* list) override;
    // Ends with a dead owner; otherwise moves every member, as delay jobs
    // when the switch is on and there are more members than the minimum,
    // returning once all have moved.
    void move() override;
    // Forwarded to every member in order.
    void postMove() override;
    void lateUpdate() override;
    void draw(cDraw* list) override;
    const char* getName() override { return "uGeometry2Group"; }

    void setResource(rGeometry2Group* resource);
    rGeometry2Group* getResource() const { return mpResource; }
    // Null is ignored; every member gets the owner too.
    void setOwner(KxObject* owner);
    // Matches the members to the resource's sets; nothing without one.
    virtual void rebuild();

    uint32_t getMemberNum() const { return mGeometryGroupArray.getLength(); }
    // Null past the count and for a member that could not be made.
    uGeometry2* getMember(uint32_t i) const;
    // The delay-job tickets of the last parallel move, one per member.
    const std::vector<uint64_t>& getTickets() const { return mTickets; }

    nCollisionUtil::cOwnerSystem mOwnerSystem;
    KxCollisionUtil::KxArrayEx mGeometryGroupArray;
    KxCollisionUtil::KxDtiSelecter mMemberClass;
    bool mFlgMultiThread = true;
    uint32_t mMinGroupNum = 10;

private:
    // A delay job: member i's move, then one less to wait for.
    void moveMemberJob(uint32_t i);
    void deleteMembers();
    void setDisp(bool on);
    void dispOn() { setDisp(true); }
    void dispOff() { setDisp(false); }
    void reload() { rebuild(); }
    KxObject* getResourceObject() const;
    void setResourceObject(KxObject* object);

    rGeometry2Group* mpResource = nullptr;
    std::vector<uint64_t> mTickets;
    // Members whose delay job has not finished; the last one sets the event.
    std::atomic<uint32_t> mPendingJobs{0};
    platform::Event mJobsDone;
};
