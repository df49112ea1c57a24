#pragma once
#include <cstdint>

#include "engine/ai/fsm/ai_owned_tree.h"
#include "engine/ai/system/ai_position_pick.h"
#include "engine/framework/resource.h"

// The "pel" resource: filters and evaluators of position picks in file
// form (binary object format). Owns them; the game builds evaluator lists
// from it.
class rAIPointEvaluaterList : public cResource {
    KX_DTI_DECLARE(rAIPointEvaluaterList)

public:
    static constexpr uint32_t kObjectTable = 0x10000;
    static constexpr uint32_t kFormat = 1;

    rAIPointEvaluaterList();
    ~rAIPointEvaluaterList() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "pel"; }
    // False for a file that cannot be read or that reaches one object from
    // two places (the lists are then empty).
    bool load(KxStream* stream) override;
    void unload() override { clearLists(); }
    // Deletes every filter and evaluator and both arrays.
    void clearLists();

    nAI::OwnedArray<nAIPositionPick::PointFilter> mFilter;
    nAI::OwnedArray<nAIPositionPick::PointEvaluater> mEvaluater;

private:
    static void clearRoot(KxObject* root) { static_cast<rAIPointEvaluaterList*>(root)->clearLists(); }
    KxObject* getFilter(uint32_t i) { return mFilter.get(i); }
    void setFilter(KxObject* object, uint32_t i) { mFilter.set(i, object); }
    uint32_t getFilterCount() { return mFilter.getNum(); }
    void resizeFilters(uint32_t n) { mFilter.resize(n); }
    KxObject* getEvaluater(uint32_t i) { return mEvaluater.get(i); }
    void setEvaluater(KxObject* object, uint32_t i) { mEvaluater.set(i, object); }
    uint32_t getEvaluaterCount() { return mEvaluater.getNum(); }
    void resizeEvaluaters(uint32_t n) { mEvaluater.resize(n); }
};
