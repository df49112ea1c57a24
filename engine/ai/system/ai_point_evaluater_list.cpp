#include "engine/ai/system/ai_point_evaluater_list.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(rAIPointEvaluaterList, cResource, 0, 0)

namespace {

constexpr uint32_t kScriptAttr = 0x12;

} // namespace

rAIPointEvaluaterList::rAIPointEvaluaterList()
{
    setAttr(kScriptAttr);
}

rAIPointEvaluaterList::~rAIPointEvaluaterList()
{
    clearLists();
}

void rAIPointEvaluaterList::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using R = rAIPointEvaluaterList;
    cResource::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &R::getFilter, &R::setFilter, &R::getFilterCount, &R::resizeFilters>(
            this, "mFilter", KX_PROP_ARRAY));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &R::getEvaluater, &R::setEvaluater, &R::getEvaluaterCount, &R::resizeEvaluaters>(
            this, "mEvaluater", KX_PROP_ARRAY));
}

void rAIPointEvaluaterList::clearLists()
{
    mFilter.clear();
    mEvaluater.clear();
}

bool rAIPointEvaluaterList::load(KxStream* stream)
{
    return nAI::loadOwnedTree(stream, kFormat, this, &rAIPointEvaluaterList::clearRoot);
}
