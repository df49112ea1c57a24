#include "engine/ai/system/terrain_analyzer.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAISvTerrainAnalyzer, cAIObject, 0, 0)
KX_DTI_DEFINE(cAISvTerrainAnalyzerList, cAIService, 0, 0)

cAISvTerrainAnalyzer::cAISvTerrainAnalyzer() : mName(DTI().getName()) {}

void cAISvTerrainAnalyzer::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mName", mName));
    list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mEnableAnalyze", mEnableAnalyze));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mStartBit", mStartBit));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mUseBitNum", mUseBitNum, KX_PROP_READONLY));
}

cAISvTerrainAnalyzerList::cAISvTerrainAnalyzerList()
{
    mAnalyzerList.setAutoDelete(true);
    mName = DTI().getName();
}

cAISvTerrainAnalyzerList::~cAISvTerrainAnalyzerList()
{
    mAnalyzerList.clear(true);
}
