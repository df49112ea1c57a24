#pragma once
#include <cstdint>

#include "engine/sound/sound_request_ring.h"

class rSoundPhysicsJoint;
class rSoundRequest;
class uModel;

// The ragdoll's joint-sound player: picks an entry of the joint-sound table
// by entry number and strength and asks the sound system to play it at a
// model joint. Holds one reference on its table.
class cPhysicsJointSound {
public:
    // One request, as the ragdoll passes it.
    struct Request {
        float mStrength = 0.0f;
        uModel* mpModel = nullptr;
        int32_t mEntry = -1;
        intptr_t mOwner = 0;
    };
    // What find picked.
    struct Found {
        rSoundRequest* mpSound = nullptr;
        uint32_t mReqNo = 0;
        int32_t mJointNo = -1;
    };

    cPhysicsJointSound() = default;
    virtual ~cPhysicsJointSound();
    cPhysicsJointSound(const cPhysicsJointSound&) = delete;
    cPhysicsJointSound& operator=(const cPhysicsJointSound&) = delete;

    // Takes a reference on the new table (null allowed) and drops the old one.
    void setTable(rSoundPhysicsJoint* table);
    rSoundPhysicsJoint* getTable() const { return mpTable; }
    // Passed on with every request.
    void setCallback(SoundRequestCallback callback, uintptr_t argument)
    {
        mpCallback = callback;
        mCallbackArg = argument;
    }

    // The first row of group g whose threshold the strength reaches. Writes
    // nothing and returns false without a table, outputs or rows; otherwise
    // writes the group's first row (-1 for none or g of 500 and above) to
    // outFirstRow, and the pick to outFound (the joint is g for a row naming
    // -1) when a row matches, returning true.
    bool find(int32_t group, float strength, Found* outFound, int32_t* outFirstRow) const;
    // Plays the pick for the request's entry at its model.
    void request(Request r) const;

private:
    rSoundPhysicsJoint* mpTable = nullptr;
    SoundRequestCallback mpCallback = nullptr;
    uintptr_t mCallbackArg = 0;
};
