#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"
#include "engine/ai/system/ai_service.h"
#include "engine/core/base/array.h"
#include "engine/core/base/string.h"

// The base of the game's terrain analysers: a switch and the range of
// attribute bits an analyser owns. Owned by a cAISvTerrainAnalyzerList.
class cAISvTerrainAnalyzer : public cAIObject {
    KX_DTI_DECLARE(cAISvTerrainAnalyzer)

public:
    cAISvTerrainAnalyzer();
    ~cAISvTerrainAnalyzer() override = default;

    void registerProperties(KxPropertyList* list) override;
    virtual void reservedHook() {}
    virtual uint32_t reservedQuery() { return 0; }

    KxString mName;
    bool mEnableAnalyze = true;
    uint32_t mReserved = 0;
    int32_t mStartBit = 0;
    int32_t mUseBitNum = 1;
};

// A service that owns a list of terrain analysers (the game fills it).
class cAISvTerrainAnalyzerList : public cAIService {
    KX_DTI_DECLARE(cAISvTerrainAnalyzerList)

public:
    cAISvTerrainAnalyzerList();
    ~cAISvTerrainAnalyzerList() override;

    KxArray mAnalyzerList;
};
