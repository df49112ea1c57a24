#include "engine/render/draw.h"

#include "engine/core/property/property_list.h"
#include "engine/framework/unit_system.h"
#include "engine/render/primitive_system.h"

KX_DTI_DEFINE(cDraw, KxObject, 0, 0)

namespace {

// The unit system's way to the draw lists and the primitive system.
UnitDrawInterface::Filter filterOf(const cDraw* list)
{
    return {list->getView(), list->getLayerMask(), list->getFilterMask(), list->getFilterValue()};
}

cDraw* createList()
{
    return new cDraw;
}

void destroyList(cDraw* list)
{
    delete list;
}

void splitLists(cDraw* main, cDraw* const* workers, uint32_t count)
{
    main->splitLists(workers, count);
}

void appendLists(cDraw* main, cDraw* const* workers, uint32_t count)
{
    main->appendLists(workers, count);
}

void beginUnitDraw(cDraw* main, cDraw* const* workers, uint32_t count, uint32_t flag)
{
    if (sPrimitive::mpInstance)
        sPrimitive::mpInstance->beginUnitDraw(main, workers, count, flag);
}

void endUnitDraw(cDraw* main, cDraw* const* workers, uint32_t count)
{
    if (sPrimitive::mpInstance)
        sPrimitive::mpInstance->draw(main, workers, count);
}

const UnitDrawInterface kUnitDrawInterface{&filterOf,    &createList,    &destroyList, &splitLists,
                                           &appendLists, &beginUnitDraw, &endUnitDraw};

[[maybe_unused]] const bool kUnitDrawRegistered = (sUnit::setDrawInterface(&kUnitDrawInterface), true);

} // namespace

cDraw::cDraw() = default;

cDraw::~cDraw() = default;

void cDraw::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::accessor<P::TYPE_U32, &cDraw::getTagNumValue>(this, "mTagNum", KX_PROP_READONLY));
}

void cDraw::resetList()
{
    mTags.clear();
}

bool cDraw::addTag(uint32_t key, uint32_t value)
{
    if (mTags.size() >= kMaxTag) {
        ++mDroppedTags;
        return false;
    }
    mTags.push_back({key, value});
    return true;
}

void cDraw::splitLists(cDraw* const* workers, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        cDraw* w = workers[i];
        w->resetList();
        w->mView = mView;
        w->mLayerMask = mLayerMask;
        w->mFilterMask = mFilterMask;
        w->mFilterValue = mFilterValue;
        w->mWorkerNo = i;
        w->mDroppedTags = 0;
    }
}

void cDraw::appendLists(cDraw* const* workers, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        cDraw* w = workers[i];
        for (const Tag& tag : w->mTags)
            addTag(tag.mKey, tag.mValue);
        mDroppedTags += w->mDroppedTags;
        w->resetList();
    }
}
