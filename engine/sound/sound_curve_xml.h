#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/resource.h"

// One distance curve in decibels for authoring ("scvr.xml"), stored as
// property-tree XML: the level at distance 0 and at the maximum distance
// and the points between, at fractions of the maximum distance.
class rSoundCurveXml : public cResource {
    KX_DTI_DECLARE(rSoundCurveXml)

public:
    static constexpr uint32_t kMaxPoints = 32;

    class Element : public KxObject {
        KX_DTI_DECLARE(Element)

    public:
        void registerProperties(KxPropertyList* list) override;

        float mDistance = 0.0f; // fraction of the maximum distance
        float mValue = 0.0f;
    };

    class Curve : public KxObject {
        KX_DTI_DECLARE(Curve)

    public:
        Curve();
        void registerProperties(KxPropertyList* list) override;

        float mMaxDistance = 1000.0f;
        float mZeroDistValue = 0.0f;
        float mMaxDistValue = -96.0f;
        // Owns its Elements.
        KxArray mPoints;
    };

    rSoundCurveXml();

    const char* getExtension() override { return "scvr.xml"; }
    void registerProperties(KxPropertyList* list) override;
    bool load(KxStream* stream) override;
    // Writes distances above 1 as 1, keeping the curve's own values; a
    // curve of more than 32 points is refused.
    bool save(KxStream* stream) override;

    bool mEnable = false;
    Curve mCurve;
};
