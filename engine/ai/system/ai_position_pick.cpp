#include "engine/ai/system/ai_position_pick.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/property/property_list.h"
#include "engine/framework/resource.h"

using namespace nAIPositionPick;

KX_DTI_DEFINE_RECORD(PositionPickObject, "nAIPositionPick::PositionPickObject", cAIObject, 0, 0,
                     KxDTIFor<PositionPickObject>)
KX_DTI_DEFINE_RECORD(PointFilter, "nAIPositionPick::PointFilter", PositionPickObject, 0, 0, KxDTIFor<PointFilter>)
KX_DTI_DEFINE_RECORD(PointEvaluater, "nAIPositionPick::PointEvaluater", PositionPickObject, 0, 0,
                     KxDTIFor<PointEvaluater>)
KX_DTI_DEFINE_RECORD(PointEvaluaterList, "nAIPositionPick::PointEvaluaterList", cAIObject, 0, 0,
                     KxDTIFor<PointEvaluaterList>)
KX_DTI_DEFINE_RECORD(Result, "nAIPositionPick::Result", cAIObject, 0, 0, KxDTIFor<Result>)
KX_DTI_DEFINE_RECORD(PointNodeList, "nAIPositionPick::PointNodeList", cAIObject, 0, 0, KxDTIFor<PointNodeList>)

namespace {

constexpr uint16_t kDTINameAttr = KX_PROP_TRANSIENT;
// Tools list the members of an evaluator list; files do not fill them.
constexpr uint16_t kListedAttr = KX_PROP_ARRAY;
constexpr uint32_t kCommonCount = 2;

} // namespace

// ---- Filters and evaluators ----

const char* PositionPickObject::getName() const
{
    return mPickName.getLength() ? mPickName.getText() : getDTI()->getName();
}

void PositionPickObject::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cAIObject::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CSTRING, &PositionPickObject::getName, &PositionPickObject::setName>(this, "mName"));
    list->addProperty(P::accessor<P::TYPE_CSTRING, &PositionPickObject::getDTIName>(this, "mDTIName", kDTINameAttr));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsEnable", mIsEnable));
}

void PointEvaluater::registerProperties(KxPropertyList* list)
{
    PositionPickObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mWeight", mWeight));
}

// ---- Evaluator list ----

PointEvaluaterList::~PointEvaluaterList()
{
    clearFilters();
    clearEvaluaters();
    if (mpSourceResource)
        mpSourceResource->release();
}

void PointEvaluaterList::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cAIObject::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &PointEvaluaterList::getFilterObject, nullptr,
                                  &PointEvaluaterList::getFilterCount>(this, "mFilter", kListedAttr));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &PointEvaluaterList::getEvaluaterObject, nullptr,
                                  &PointEvaluaterList::getEvaluaterCount>(this, "mEvaluater", kListedAttr));
    list->addProperty(P::initMember(this, P::TYPE_VECTOR3, "mCommonPos", mCommonPos, KX_PROP_ARRAY, kCommonCount));
    list->addProperty(
        P::initMember(this, P::TYPE_VECTOR3, "mCommonDirection", mCommonDirection, KX_PROP_ARRAY, kCommonCount));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsAutoDelete", mIsAutoDelete, KX_PROP_READONLY));
}

bool PointEvaluaterList::addFilter(PointFilter* filter)
{
    if (!filter || mFilterNum >= kCapacity)
        return false;
    mFilter[mFilterNum++] = filter;
    filter->mpList = this;
    return true;
}

bool PointEvaluaterList::addEvaluater(PointEvaluater* evaluater)
{
    if (!evaluater || mEvaluaterNum >= kCapacity)
        return false;
    mEvaluater[mEvaluaterNum++] = evaluater;
    evaluater->mpList = this;
    return true;
}

void PointEvaluaterList::clearFilters()
{
    for (uint32_t i = 0; i < kCapacity; ++i) {
        if (mIsAutoDelete && i < mFilterNum)
            delete mFilter[i];
        mFilter[i] = nullptr;
    }
    mFilterNum = 0;
    mpFirstActiveFilter = mpLastActiveFilter = nullptr;
}

void PointEvaluaterList::clearEvaluaters()
{
    for (uint32_t i = 0; i < kCapacity; ++i) {
        if (mIsAutoDelete && i < mEvaluaterNum)
            delete mEvaluater[i];
        mEvaluater[i] = nullptr;
    }
    mEvaluaterNum = 0;
    mpFirstActiveEvaluater = mpLastActiveEvaluater = nullptr;
}

void PointEvaluaterList::buildChains()
{
    mpFirstActiveFilter = mpLastActiveFilter = nullptr;
    for (uint32_t i = 0; i < mFilterNum; ++i) {
        PointFilter* filter = mFilter[i];
        if (!filter || !filter->mIsEnable)
            continue;
        filter->mpNextFilter = nullptr;
        if (mpLastActiveFilter)
            mpLastActiveFilter->mpNextFilter = filter;
        else
            mpFirstActiveFilter = filter;
        mpLastActiveFilter = filter;
    }
    mpFirstActiveEvaluater = mpLastActiveEvaluater = nullptr;
    for (uint32_t i = 0; i < mEvaluaterNum; ++i) {
        PointEvaluater* evaluater = mEvaluater[i];
        if (!evaluater || !evaluater->mIsEnable)
            continue;
        evaluater->mpNextEvaluater = nullptr;
        if (mpLastActiveEvaluater)
            mpLastActiveEvaluater->mpNextEvaluater = evaluater;
        else
            mpFirstActiveEvaluater = evaluater;
        mpLastActiveEvaluater = evaluater;
    }
}

// ---- Result ----

Result::~Result()
{
    nAI::freeArray(DTI(), mpRecord);
}

void Result::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mResultNum", mResultNum));
}

bool Result::setCapacity(uint32_t n)
{
    nAI::freeArray(DTI(), mpRecord);
    mpRecord = nullptr;
    mCapacity = 0;
    mResultNum = 0;
    if (n == 0)
        return true;
    mpRecord = nAI::newArray<Record>(DTI(), n);
    if (!mpRecord)
        return false;
    mCapacity = n;
    return true;
}

void Result::sortByScore()
{
    if (!mpRecord || mResultNum == 0)
        return;
    std::sort(mpRecord, mpRecord + mResultNum, [](const Record& a, const Record& b) { return a.mScore > b.mScore; });
}
