#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/resource.h"

// Four directional curves in decibels for authoring ("sdcr.xml"), stored as
// property-tree XML; speaker sets name them.
class rSoundDirectionalCurveXml : public cResource {
    KX_DTI_DECLARE(rSoundDirectionalCurveXml)

public:
    static constexpr uint32_t kCurveNum = 4;

    class Element : public KxObject {
        KX_DTI_DECLARE(Element)

    public:
        void registerProperties(KxPropertyList* list) override;

        float mAngle = 0.0f; // fraction of pi
        float mValue = 0.0f;
    };

    class Curve : public KxObject {
        KX_DTI_DECLARE(Curve)

    public:
        Curve();
        void registerProperties(KxPropertyList* list) override;

        // Owns its Elements.
        KxArray mElements;
        float mZeroRadianValue = 0.0f;
        float mPiRadianValue = 0.0f;
        bool mEnable = false;
    };

    rSoundDirectionalCurveXml();

    const char* getExtension() override { return "sdcr.xml"; }
    void registerProperties(KxPropertyList* list) override;
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    // Deletes the points of the selected curve.
    void clearSelectedCurve();

    Curve* getCurve(uint32_t index) const { return static_cast<Curve*>(mCurves.get(index)); }

    // Owns its Curves.
    KxArray mCurves;
    uint32_t mSelectedCurve = 0;
};
