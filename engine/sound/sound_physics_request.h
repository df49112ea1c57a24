#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

class KxPropertyList;
class rSoundRequest;

// What every entry of the physics sound tables plays: a sound request table
// and a request number in it. Holds one reference on the table; the
// entries of the rigid-body, joint and soft-body tables derive from it and
// register their keys and thresholds ahead of these two properties.
class cSoundPhysicsRequest : public KxObject {
    KX_DTI_DECLARE(cSoundPhysicsRequest)

public:
    cSoundPhysicsRequest() = default;
    ~cSoundPhysicsRequest() override;
    cSoundPhysicsRequest(const cSoundPhysicsRequest&) = delete;
    cSoundPhysicsRequest& operator=(const cSoundPhysicsRequest&) = delete;

    rSoundRequest* getSoundRequest() const { return mpSoundRequest; }
    // Takes a reference on the new table and drops the old one.
    void setSoundRequest(rSoundRequest* request);

    uint32_t mReqNo = 0;

protected:
    // "SoundRequest" and "ReqNo", registered last by every entry class.
    void addRequestProperties(KxPropertyList* list);

private:
    KxObject* getSoundRequestObject() const;
    void setSoundRequestObject(rSoundRequest* request) { setSoundRequest(request); }

    rSoundRequest* mpSoundRequest = nullptr;
};
