#pragma once

#include <cstdint>

#include "engine/sound/sound_request_ring.h"

class rSoundPhysicsRigidBody;
class rSoundRequest;
class uModel;

namespace nPhysics {

// Turns a physics contact event into a sound request: looks an entry up in
// a contact-sound table by event kind, material and strength and asks the
// sound system to play it at a model's joint. Holds one reference on its
// table. Owned by the physics system (one per sound list entry) or by a
// rigid-body unit.
class ContactSound {
public:
    // Event kinds.
    enum Kind : uint32_t { KIND_FIRST, KIND_FINISH, KIND_SLIDE, KIND_ROLL, KIND_PHYSICS };

    // Event ids are material numbers 0-63 or 255 (-1) for any material.
    static constexpr uint32_t kMaterialIdLimit = 64;
    static constexpr uint8_t kAnyMaterial = 255;

    ContactSound() = default;
    virtual ~ContactSound();
    ContactSound(const ContactSound&) = delete;
    ContactSound& operator=(const ContactSound&) = delete;

    // A non-null table replaces the held one (its reference taken first);
    // null changes nothing. Returns 0.
    int32_t setTable(rSoundPhysicsRigidBody* table);
    rSoundPhysicsRigidBody* getTable() const { return mpTable; }
    void setCallback(SoundRequestCallback callback, uintptr_t callbackData)
    {
        mpCallback = callback;
        mCallbackData = callbackData;
    }

    // The entry of (kind, id, strength); true with both outputs written when
    // found. Nothing is written without a table or either output.
    bool find(uint32_t kind, int32_t id, float strength, rSoundRequest** outRequest, int32_t* outReqNo) const;
    // Plays the entry found for the event at the model's joint.
    void play(uint32_t kind, int32_t id, float strength, uModel* model, int32_t joint, intptr_t owner) const;

private:
    rSoundPhysicsRigidBody* mpTable = nullptr;
    SoundRequestCallback mpCallback = nullptr;
    uintptr_t mCallbackData = 0;
};

} // namespace nPhysics
