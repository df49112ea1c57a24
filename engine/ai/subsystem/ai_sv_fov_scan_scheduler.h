#pragma once
#include <cstdint>

#include "engine/ai/system/ai_service.h"

namespace nAISubsystem {

class cAIFOVHandler;

// Spreads field-of-view scans over frames: each frame the next
// mScanPerFrame registered handlers, in turn, get their scan flag. Holds
// the handlers without owning them; a handler unregisters itself when it
// dies.
//
// Threads: registering and unregistering take the service lock; the step
// runs on the AI update's thread and takes none.
class cAISvFOVScanScheduler : public cAIService {
    KX_DTI_DECLARE(cAISvFOVScanScheduler)

public:
    cAISvFOVScanScheduler() = default;
    ~cAISvFOVScanScheduler() override;

    void registerProperties(KxPropertyList* list) override;
    void startup() override;
    void update() override;

    void registerHandler(cAIFOVHandler* handler);
    void unregisterHandler(cAIFOVHandler* handler);

    uint32_t getHandlerNum() const;
    cAIFOVHandler* getFirstHandler() const { return mpFirstHandler; }

    // Handlers given a turn per frame; -1 (all) initially.
    uint32_t mScanPerFrame = 0xFFFFFFFFu;
    uint32_t mLastScanHandlerNum = 0;

private:
    // The handler after handler, wrapping to the first.
    cAIFOVHandler* nextOf(cAIFOVHandler* handler) const;
    KxObject* getHandlerObject(uint32_t i);
    uint32_t getHandlerCount() { return getHandlerNum(); }

    cAIFOVHandler* mpFirstHandler = nullptr;
    cAIFOVHandler* mpLastHandler = nullptr;
    cAIFOVHandler* mpScanCursor = nullptr;
};

} // namespace nAISubsystem
