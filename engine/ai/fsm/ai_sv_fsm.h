#pragma once
#include <cstdint>

#include "engine/ai/system/ai_service.h"

class cAIFSM;

// The list of living interpreters, for tools and debugging views. Created
// by the game through sAI::createService("cAISvFSM", ...); interpreters
// made while it does not exist are never listed. Owns its entries.
class cAISvFSM : public cAIService {
    KX_DTI_DECLARE(cAISvFSM)

public:
    // One listed interpreter.
    class FSMInfo : public KxObject {
        KX_DTI_DECLARE(FSMInfo)

    public:
        FSMInfo();
        ~FSMInfo() override { mpService = nullptr; }

        void registerProperties(KxPropertyList* list) override;
        // Unique among living entries.
        uint32_t getInfoID() { return mInfoID; }

        cAIFSM* mpFSM = nullptr;
        FSMInfo* mpPrev = nullptr;
        FSMInfo* mpNext = nullptr;
        cAISvFSM* mpService = nullptr;

    private:
        void ignoreID(uint32_t) {}
        KxObject* getFSMObject();
        void ignoreFSM(KxObject*) {}

        uint32_t mInfoID = 0;
    };

    cAISvFSM() = default;
    ~cAISvFSM() override;

    void registerProperties(KxPropertyList* list) override;
    // Both under the service lock; a null interpreter is ignored.
    void addFSM(cAIFSM* fsm);
    void removeFSM(cAIFSM* fsm);
    // Under the service lock (re-entrant: an enumerating thread may hold it
    // around a loop of these).
    FSMInfo* getFSMInfo(uint32_t index);
    uint32_t getFSMInfoNum();

    FSMInfo* mpFirstInfo = nullptr;
    FSMInfo* mpLastInfo = nullptr;

private:
    KxObject* getInfoObject(uint32_t index) { return getFSMInfo(index); }
    uint32_t getInfoCount() { return getFSMInfoNum(); }
    void ignoreInfo(KxObject*, uint32_t) {}
    void ignoreResize(uint32_t) {}
};
