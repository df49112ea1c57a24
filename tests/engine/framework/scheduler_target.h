#pragma once
#include <string>
#include <vector>

#include "engine/core/base/string.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource.h"
#include "engine/framework/unit.h"
#include "engine/math/matrix44.h"

namespace test_sdl {

// The unit timeline tracks create and animate in tests and fuzzing: one
// property of every kind a track can key.
class TargetUnit : public cUnit {
    KX_DTI_DECLARE(TargetUnit)

public:
    ~TargetUnit() override
    {
        if (mpBlob)
            mpBlob->release();
    }
    void registerProperties(KxPropertyList* list) override
    {
        using P = KxProperty;
        cUnit::registerProperties(list);
        list->addProperty(P::member<P::TYPE_S32>(this, "mInt", mInt));
        list->addProperty(P::member<P::TYPE_S64>(this, "mLong", mLong));
        list->addProperty(P::member<P::TYPE_F32>(this, "mFloat", mFloat));
        list->addProperty(P::member<P::TYPE_F64>(this, "mDouble", mDouble));
        list->addProperty(P::member<P::TYPE_VECTOR4>(this, "mVec", mVec));
        list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlag", mFlag));
        list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpRef", mpRef));
        list->addProperty(P::member<P::TYPE_STRING>(this, "mText", mText));
        list->addProperty(P::member<P::TYPE_MATRIX44>(this, "mMat", mMat));
        list->addProperty(P::member<P::TYPE_F32>(this, "mArr", mArr));
        list->addProperty(P::accessor<P::TYPE_S32, &TargetUnit::getCounted, &TargetUnit::setCounted>(this, "Counted"));
        list->addProperty(P::initEvent(this, P::TYPE_EVENT32, "Fire", P::eventFunction<&TargetUnit::fire>()));
        list->addProperty(KxProperty(this, "mpBlob", "resource", &mpBlob, 0, 0));
    }
    int32_t getCounted() const { return mCounted; }
    void setCounted(int32_t v)
    {
        mCounted = v;
        ++mSets;
    }
    void fire(uint32_t argument) { mFired.push_back(argument); }

    int32_t mInt = 0;
    int64_t mLong = 0;
    float mFloat = 0.0f;
    double mDouble = 0.0;
    KxVector4 mVec;
    bool mFlag = false;
    KxObject* mpRef = nullptr;
    KxString mText;
    KxMatrix44 mMat;
    float mArr[3] = {};
    int32_t mCounted = 0;
    int32_t mSets = 0;
    std::vector<uint32_t> mFired;
    cResource* mpBlob = nullptr;
};

inline KxDTI& TargetUnit::DTI()
{
    static KxDTIFor<TargetUnit> record("TargetUnit", &cUnit::DTI(), sizeof(TargetUnit), 0, 0, 0);
    return record;
}
inline const KxDTI& gTargetUnitRecord = TargetUnit::DTI();

} // namespace test_sdl
