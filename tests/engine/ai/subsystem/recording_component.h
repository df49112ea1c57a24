#pragma once
#include <string>
#include <vector>

#include "engine/ai/subsystem/ai_subsystem_component.h"

// A component that writes every lifecycle call as "name:operation" into a
// journal the test owns (the journal outlives the brain, which deletes the
// component).
class RecordingComponent : public cAISubsystemComponent {
public:
    RecordingComponent(uint32_t id, std::vector<std::string>* journal, const char* name = nullptr)
        : cAISubsystemComponent(id), mpJournal(journal), mName(name ? name : std::to_string(id))
    {}
    ~RecordingComponent() override { note("delete"); }

    void init() override { note("init"); }
    void reset() override { note("reset"); }
    void update() override { note("update"); }
    void begin() override { note("begin"); }
    void end() override { note("end"); }
    void suspend() override { note("suspend"); }
    void resume() override { note("resume"); }
    void step() override { note("step"); }
    void postStep() override { note("postStep"); }
    void auxStep() override { note("auxStep"); }
    void detach() override { note("detach"); }

    void note(const char* what)
    {
        if (mpJournal)
            mpJournal->push_back(mName + ":" + what);
    }

    std::vector<std::string>* mpJournal;
    std::string mName;
};
