#pragma once
#include <cstdint>

#include "engine/framework/resource.h"
#include "engine/math/vector.h"

class rSoundDirectionalCurveXml;

// One speaker set of up to six speakers for authoring ("sssr.xml"), stored
// as property-tree XML. It holds one reference to each speaker's
// directional curve resource.
class rSoundSpeakerSetXml : public cResource {
    KX_DTI_DECLARE(rSoundSpeakerSetXml)

public:
    static constexpr uint32_t kSpeakerNum = 6;

    rSoundSpeakerSetXml();
    ~rSoundSpeakerSetXml() override;

    const char* getExtension() override { return "sssr.xml"; }
    void registerProperties(KxPropertyList* list) override;
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;

    uint32_t mCoordinate = 0;
    uint32_t mSpeakerSetting = 0;
    KxVector3 mSpeakerPosition[kSpeakerNum];
    KxVector3 mSpeakerOrientation[kSpeakerNum];
    rSoundDirectionalCurveXml* mpDirectionalCurve[kSpeakerNum] = {};
};
