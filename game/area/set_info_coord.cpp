#include "game/area/set_info_coord.h"

KX_DTI_DEFINE(cSetInfoCoord, KxObject, 0, 0)

void cSetInfoCoord::buildActionChoices(cSetInfoCoord& record)
{
    record.mActionChoices.clear();
    record.mActionChoices.push_back({"None", kFirstActionNone});
    record.mActionChoices.insert(record.mActionChoices.end(), record.mNamedActions.begin(), record.mNamedActions.end());
    if (record.mActionChoices.size() > 2)
        record.mActionChoices.push_back({"Random", kFirstActionRandom});
}

const cSetInfoCoord::cActionInfo* cSetInfoCoord::getActionChoice(const cSetInfoCoord& record, int32_t index)
{
    if (index < 0 || uint32_t(index) >= record.mActionChoices.size())
        return nullptr;
    return &record.mActionChoices[uint32_t(index)];
}
