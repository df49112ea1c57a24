#pragma once
#include <cstdint>

#include "engine/framework/system.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class uOccluder;
class rOccluder;

// The occluder system: turns the registered occluder units and the quads
// of one occluder resource into occlusion volumes for each camera that
// draws in a frame. A view holds five planes per occluder in front of the
// near plane (its face and one plane through each edge and the eye);
// occluders hidden behind others are dropped, or trimmed in trimming mode.
// Draw lists keep the view number and test shapes against its planes. One
// instance, reached through mpInstance; views are made from any list under
// the lock.
class sOccluder : public cSystem {
    KX_DTI_DECLARE(sOccluder)

public:
    static constexpr uint32_t kMaxOccluders = 32;
    static constexpr uint32_t kMaxCandidates = 32;
    static constexpr uint32_t kMaxPlanes = 2048;
    static constexpr uint32_t kViewTableSize = 320;
    // The draw list keeps the view number in 7 bits.
    static constexpr uint32_t kMaxViewNumber = 127;
    static constexpr uint32_t kPlanesPerOccluder = 5;
    static constexpr uint32_t kDefaultDrawMode = 0x1135;

    sOccluder();
    ~sOccluder() override;

    static sOccluder* mpInstance;

    void registerProperties(KxPropertyList* list) override;
    // Forgets every view of the frame.
    void reset() override;
    // The origin transform becomes a translation by origin.
    void shiftOrigin(const KxVector3& offset, const KxVector3& origin) override;

    // False (not registered) when 32 units are registered, or with the
    // resource's quads more than 31 occluders would be.
    bool addOccluderUnit(uOccluder* unit);
    void removeOccluderUnit(uOccluder* unit);
    // Holds a reference of resource (none allowed), releasing the old one.
    void setOccluderResource(rOccluder* resource);
    // The transform of every occluder (the movers' world matrix).
    void setTransform(const KxMatrix44& matrix) { mMover = matrix; }
    const KxMatrix44& getTransform() const { return mMover; }

    // A view of a camera: its number, or 0 when occlusion is off, the
    // matrix is the identity, no occluder stands in front of the camera,
    // the view number would pass 127 or the planes would not fit.
    uint32_t addView(const KxMatrix44& viewProjection, const KxMatrix44& inverseViewProjection);
    // The planes of view (1-based); empty for 0 or an unknown view.
    struct PlaneRange {
        const KxVector4* planes = nullptr;
        uint32_t count = 0;
    };
    PlaneRange getView(uint32_t view) const;

    uint32_t getOccluderNum() const { return mOccluderNum; }
    uint32_t getInfoCount() const { return mInfoCount; }
    uint32_t getDrawMode() const { return mDrawMode; }
    void setDrawMode(uint32_t mode) { mDrawMode = mode; }
    bool getUseOccluder() const { return mUseOccluder; }
    void setUseOccluder(bool on) { mUseOccluder = on; }
    void setTrimming(bool on) { mbTrimming = on; }

    // The five planes of a quad seen through viewProjection (face, then
    // the edges from corner i to i + 1), each with n . p <= w behind it;
    // false when a corner lies in front of the near plane or the quad is
    // seen edge-on.
    static bool buildPlanes(const KxVector3 (&corners)[4], const KxMatrix44& viewProjection,
                            const KxMatrix44& inverseViewProjection, KxVector4 (&out)[kPlanesPerOccluder]);

private:
    struct Candidate {
        KxVector3 corners[4];
        KxVector4 planes[kPlanesPerOccluder];
        bool dropped = false;
    };
    // Bit i set when corner i lies behind all five planes.
    static uint32_t hiddenCorners(const Candidate& c, const Candidate& by);
    // Moves the hidden corners of c to where they enter by's volume and
    // rebuilds its planes; false leaves it as it was.
    static bool trim(Candidate& c, uint32_t hidden, const Candidate& by, const KxMatrix44& viewProjection,
                     const KxMatrix44& inverseViewProjection);

    bool mUseOccluder = true;
    bool mbTrimming = false;
    bool mDebug = false;
    float mDiv = 1000.0f;
    uint32_t mDrawMode = kDefaultDrawMode;
    uint32_t mOccluderNum = 0;
    uOccluder* mpOccluders[kMaxOccluders] = {};
    uint32_t mInfoCount = 0;
    KxVector4 mPlanes[kMaxPlanes];
    uint32_t mViews[kViewTableSize] = {};
    KxMatrix44 mMover = KxMatrix44::IDENTITY;
    KxMatrix44 mOrigin = KxMatrix44::IDENTITY;
    rOccluder* mpOccluder = nullptr;
};
