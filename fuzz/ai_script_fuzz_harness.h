#pragma once
// Included once by each of the "cdt", "fsm" and "fsl" fuzz targets: an AI system with
// script containers registered ("A" and "B", whose processes wait, end
// waits and change the status) and an owner with properties of every kind
// that conditions read, and a run of 100 frames of an interpreter.
#include <cstdint>

#include "engine/ai/fsm/ai_fsm.h"
#include "engine/ai/fsm/ai_sv_fsm.h"
#include "engine/ai/fsm/ai_sv_user_process.h"
#include "engine/ai/system/ai_system.h"
#include "engine/core/property/property_list.h"

class cFuzzScriptOwner : public KxObject {
    KX_DTI_DECLARE(cFuzzScriptOwner)

public:
    void registerProperties(KxPropertyList* list) override
    {
        using P = KxProperty;
        list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlag", mFlag));
        list->addProperty(P::member<P::TYPE_S32>(this, "mInt", mInt));
        list->addProperty(P::member<P::TYPE_S64>(this, "mWide", mWide));
        list->addProperty(P::member<P::TYPE_F32>(this, "mReal", mReal));
        list->addProperty(P::member<P::TYPE_F64>(this, "mDouble", mDouble));
        list->addProperty(P::member<P::TYPE_STRING>(this, "mText", mText));
        list->addProperty(P::member<P::TYPE_S32>(this, "mArray", mArray));
    }

    int step(cAICopiableParameter*, cAIFSM::Core* core)
    {
        ++mInt;
        mFlag = !mFlag;
        mReal += 0.5f;
        mArray[mInt & 3] = mInt;
        if ((mInt & 7) == 1)
            core->beginWait();
        else if ((mInt & 7) == 4)
            core->endWait();
        else if ((mInt & 15) == 9)
            core->setStatus(core->getStatus() ^ 1);
        return 0;
    }

    bool mFlag = false;
    int32_t mInt = 0;
    int64_t mWide = 1;
    float mReal = 0.0f;
    double mDouble = 0.25;
    KxString mText = "abc";
    int32_t mArray[4] = {};
};

KX_DTI_DEFINE(cFuzzScriptOwner, KxObject, 0, 0)

namespace fuzz_script {

inline void setUp()
{
    static sAI* ai = [] {
        auto* system = new sAI;
        auto* service = system->findService<cAISvUserProcess>();
        const cAIUserProcessFunction fn = nAI::memberHandler<&cFuzzScriptOwner::step>();
        for (const char* name : {"A", "B"}) {
            auto* c = new cAIFSMProcessContainer(name, &cFuzzScriptOwner::DTI(), fn, fn, fn, nullptr);
            c->addProcess(new cAIUserProcessCallback("statuschange", &cFuzzScriptOwner::DTI(), fn, nullptr));
            c->addProcess(new cAIUserProcessCallback("import", &cFuzzScriptOwner::DTI(), fn, nullptr));
            service->registerContainer(c);
        }
        system->createService("cAISvFSM", "FSM");
        return system;
    }();
    (void)ai;
}

// Binds script to a fresh interpreter on a fresh owner and steps 100 frames.
inline void run(rAIFSM* script)
{
    cFuzzScriptOwner owner;
    cAIFSM fsm;
    fsm.mpOwner = &owner;
    fsm.mWaitTimeout = 3.0f;
    fsm.setResource(script, 0);
    fsm.resetAll();
    for (int frame = 0; frame < 100; ++frame) {
        if (frame == 50)
            fsm.getCore(0)->mIsImportRequest = true;
        fsm.update();
    }
    fsm.setResource(nullptr, 0);
}

} // namespace fuzz_script
