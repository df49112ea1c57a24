#include <gtest/gtest.h>

#include <string>

#include "engine/sound/sound_bank.h"
#include "engine/sound/sound_curve_set.h"
#include "engine/sound/sound_curve_xml.h"
#include "engine/sound/sound_directional_curve_xml.h"
#include "engine/sound/sound_directional_set.h"
#include "engine/sound/sound_request.h"
#include "engine/sound/sound_source_ms_adpcm.h"
#include "engine/sound/sound_source_ogg_vorbis.h"
#include "engine/sound/sound_speaker_set_xml.h"
#include "engine/sound/sound_stream_request.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/sound/sound_file_builder.h"

namespace {

std::string saveText(cResource& resource, bool* ok = nullptr)
{
    const std::vector<uint8_t> bytes = saveToBytes(resource, ok);
    return {bytes.begin(), bytes.end()};
}

bool loadText(cResource& resource, const std::string& text)
{
    SoundTestStream stream({text.begin(), text.end()});
    return resource.load(stream.get());
}

// The XML texts need the resource system's property types.
class SoundXml : public ResourceFixture {};

TEST_F(SoundXml, CurveRoundTripsWithDistancesClampedOnlyInTheText)
{
    rSoundCurveXml curve;
    EXPECT_EQ(curve.mCurve.mMaxDistance, 1000.0f);
    EXPECT_EQ(curve.mCurve.mMaxDistValue, -96.0f);
    curve.mEnable = true;
    curve.mCurve.mMaxDistance = 250.0f;
    curve.mCurve.mZeroDistValue = -1.5f;
    curve.mCurve.mMaxDistValue = -40.0f;
    for (auto [distance, value] : {std::pair(0.25f, -6.0f), std::pair(1.75f, -30.0f)}) {
        auto* point = new rSoundCurveXml::Element;
        point->mDistance = distance;
        point->mValue = value;
        curve.mCurve.mPoints.push(point);
    }
    bool ok = false;
    const std::string text = saveText(curve, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NE(text.find("SoundCurve"), std::string::npos);
    // The object keeps its own value.
    EXPECT_EQ(static_cast<rSoundCurveXml::Element*>(curve.mCurve.mPoints.get(1))->mDistance, 1.75f);

    rSoundCurveXml back;
    ASSERT_TRUE(loadText(back, text)) << text;
    EXPECT_TRUE(back.mEnable);
    EXPECT_EQ(back.mCurve.mMaxDistance, 250.0f);
    EXPECT_EQ(back.mCurve.mZeroDistValue, -1.5f);
    EXPECT_EQ(back.mCurve.mMaxDistValue, -40.0f);
    ASSERT_EQ(back.mCurve.mPoints.getLength(), 2u);
    EXPECT_EQ(static_cast<rSoundCurveXml::Element*>(back.mCurve.mPoints.get(0))->mDistance, 0.25f);
    EXPECT_EQ(static_cast<rSoundCurveXml::Element*>(back.mCurve.mPoints.get(1))->mDistance, 1.0f);
    EXPECT_EQ(static_cast<rSoundCurveXml::Element*>(back.mCurve.mPoints.get(1))->mValue, -30.0f);
    EXPECT_EQ(saveText(back), text);

    for (uint32_t i = 0; i < rSoundCurveXml::kMaxPoints - 1; ++i)
        curve.mCurve.mPoints.push(new rSoundCurveXml::Element);
    EXPECT_FALSE(saveText(curve, &ok).empty() && ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(loadText(back, "<class name=\"SoundCurve\"><unclosed"));
}

TEST_F(SoundXml, DirectionalCurvesRoundTrip)
{
    rSoundDirectionalCurveXml curves;
    ASSERT_EQ(curves.mCurves.getLength(), 4u);
    rSoundDirectionalCurveXml::Curve* c = curves.getCurve(2);
    c->mEnable = true;
    c->mZeroRadianValue = -1.0f;
    c->mPiRadianValue = -24.0f;
    auto* e = new rSoundDirectionalCurveXml::Element;
    e->mAngle = 0.5f;
    e->mValue = -9.0f;
    c->mElements.push(e);
    bool ok = false;
    const std::string text = saveText(curves, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NE(text.find("SoundDirectionalCurve"), std::string::npos);
    rSoundDirectionalCurveXml back;
    ASSERT_TRUE(loadText(back, text)) << text;
    ASSERT_EQ(back.mCurves.getLength(), 4u);
    const rSoundDirectionalCurveXml::Curve* b = back.getCurve(2);
    EXPECT_TRUE(b->mEnable);
    EXPECT_EQ(b->mPiRadianValue, -24.0f);
    ASSERT_EQ(b->mElements.getLength(), 1u);
    EXPECT_EQ(static_cast<rSoundDirectionalCurveXml::Element*>(b->mElements.get(0))->mValue, -9.0f);
    EXPECT_FALSE(back.getCurve(0)->mEnable);
    EXPECT_EQ(saveText(back), text);
    back.mSelectedCurve = 2;
    back.clearSelectedCurve();
    EXPECT_EQ(back.getCurve(2)->mElements.getLength(), 0u);
}

TEST_F(SoundXml, SpeakerSetRoundTripsWithItsCurveReferences)
{
    rSoundDirectionalCurveXml curves;
    curves.getCurve(0)->mPiRadianValue = -18.0f;
    writeResource("snd/front.sdcr.xml", saveText(curves));
    auto* front = static_cast<rSoundDirectionalCurveXml*>(
        get(rSoundDirectionalCurveXml::DTI(), "snd\\front", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->getCurve(0)->mPiRadianValue, -18.0f);

    std::string text;
    {
        rSoundSpeakerSetXml set;
        set.mCoordinate = 3;
        set.mSpeakerSetting = 9;
        set.mSpeakerPosition[1] = {1.0f, 2.0f, 3.0f};
        set.mSpeakerOrientation[5] = {0.0f, 1.5f, 0.0f};
        front->addRef();
        set.mpDirectionalCurve[1] = front;
        bool ok = false;
        text = saveText(set, &ok);
        ASSERT_TRUE(ok);
        EXPECT_NE(text.find("SoundSpeakerSet"), std::string::npos);
    }
    EXPECT_EQ(front->getRefCount(), 1);
    {
        rSoundSpeakerSetXml back;
        ASSERT_TRUE(loadText(back, text)) << text;
        EXPECT_EQ(back.mCoordinate, 3u);
        EXPECT_EQ(back.mSpeakerSetting, 9u);
        EXPECT_EQ(back.mSpeakerPosition[1].z, 3.0f);
        EXPECT_EQ(back.mSpeakerOrientation[5].y, 1.5f);
        EXPECT_EQ(back.mpDirectionalCurve[1], front);
        EXPECT_EQ(back.mpDirectionalCurve[0], nullptr);
        EXPECT_EQ(front->getRefCount(), 2);
        EXPECT_EQ(saveText(back), text);
    }
    // The set let go of its reference.
    EXPECT_EQ(front->getRefCount(), 1);
    // A reference that cannot be resolved stays empty.
    std::string missing = text;
    missing.replace(missing.find("snd\\front"), 9, "snd\\ghost");
    rSoundSpeakerSetXml other;
    ASSERT_TRUE(loadText(other, missing));
    EXPECT_EQ(other.mpDirectionalCurve[1], nullptr);
    front->release();
}

class SoundResourceTypes : public ResourceFixture {};

TEST_F(SoundResourceTypes, EveryClassIsFoundByItsExtension)
{
    struct Case {
        const char* extension;
        bool native;
        const KxDTI* type;
    };
    const Case cases[] = {
        {"srqr", true, &rSoundRequest::DTI()},
        {"sbkr", true, &rSoundBank::DTI()},
        {"stqr", true, &rSoundStreamRequest::DTI()},
        {"xsew", true, &rSoundSourceMSADPCM::DTI()},
        {"sngw", true, &rSoundSourceOggVorbis::DTI()},
        {"scsr", true, &rSoundCurveSet::DTI()},
        {"sdsr", true, &rSoundDirectionalSet::DTI()},
        {"scvr.xml", false, &rSoundCurveXml::DTI()},
        {"sdcr.xml", false, &rSoundDirectionalCurveXml::DTI()},
        {"sssr.xml", false, &rSoundSpeakerSetXml::DTI()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mpSystem->findTypeByExtension(c.extension, c.native, nullptr), c.type) << c.extension;
    // The abstract source classes are not registered.
    EXPECT_EQ(mpSystem->findTypeInfo(&rSoundSource::DTI()), nullptr);
    EXPECT_EQ(mpSystem->findTypeInfo(&rSoundSourcePC::DTI()), nullptr);
}

} // namespace
