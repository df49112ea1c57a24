#include "engine/collision/common_filter.h"

#include <bit>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_RECORD(nCollision::cScrCommonFilter, "nCollision::cScrCommonFilter", KxObject, 0, 0,
                     KxDTIFor<nCollision::cScrCommonFilter>)

namespace nCollision {

void cScrCommonFilter::registerProperties(KxPropertyList* list)
{
    registerPropertiesAs(list, "mScrType", "ScrGroup", "ScrGroup(Index)");
}

void cScrCommonFilter::registerPropertiesAs(KxPropertyList* list, const char* typeName, const char* groupName,
                                            const char* indexName)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_U32>(this, typeName, mScrType));
    list->addProperty(
        P::accessor<P::TYPE_U32, &cScrCommonFilter::getScrGroup, &cScrCommonFilter::setScrGroup>(this, groupName));
    list->addProperty(P::accessor<P::TYPE_U8, &cScrCommonFilter::getScrGroupIndex, &cScrCommonFilter::setScrGroupIndex>(
        this, indexName));
}

void cScrCommonFilter::setScrGroup(uint32_t mask)
{
    mScrGroupIndex = mask ? static_cast<uint8_t>(std::countr_zero(mask)) : 0;
    mScrGroup = 1u << mScrGroupIndex;
}

void cScrCommonFilter::setScrGroupIndex(uint8_t number)
{
    mScrGroupIndex = number;
    mScrGroup = number < kGroupNum ? (1u << number) : 1u;
}

void cScrCommonFilter::copyFrom(const cScrCommonFilter& other)
{
    mScrType = other.mScrType;
    mScrGroup = other.mScrGroup;
    mScrGroupIndex = other.mScrGroupIndex;
}

} // namespace nCollision
