#pragma once
// Effect lists built in memory for the effect unit, joint and manager
// tests, and a recording manager kind that the creation table can make.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/effect/effect_list.h"
#include "engine/effect/particle_manager.h"
#include "tests/engine/effect/effect_resource_bytes.h"
#include "tests/fixtures/efl_writer.h"

namespace kx::test {

// A loaded list owned by the test (one reference); null when load fails.
inline rEffectList* loadList(EflWriter& writer)
{
    rEffectList* list = new rEffectList;
    if (!loadFrom(*list, writer.build())) {
        list->release();
        return nullptr;
    }
    return list;
}

struct ListRef {
    rEffectList* list = nullptr;
    explicit ListRef(rEffectList* l) : list(l) {}
    ~ListRef()
    {
        if (list)
            list->release();
    }
    ListRef(const ListRef&) = delete;
    ListRef& operator=(const ListRef&) = delete;
    rEffectList* operator->() const { return list; }
};

// A joint definition record with the given fields (others zero): unit
// scale with no spread, identity rotations.
inline EflRecord jointDef()
{
    EflRecord r(112);
    for (uint32_t k = 0; k < 3; ++k)
        r.f32(8 + 8 * k, 1.0f);
    r.f32(48 + 12, 1.0f).f32(80 + 12, 1.0f);
    return r;
}

// The manager calls a recording kind saw, in order.
inline std::vector<std::string>& managerTrace()
{
    static std::vector<std::string> trace;
    return trace;
}

// A manager kind that records its calls and steps while it has steps left.
class RecordingManager : public cParticleManager {
public:
    void preStep() override { managerTrace().push_back("pre" + std::to_string(mNumber)); }
    void addOffset(const KxVector3&) override { managerTrace().push_back("offset" + std::to_string(mNumber)); }
    bool step() override
    {
        managerTrace().push_back("step" + std::to_string(mNumber));
        ++mAge;
        return mStepsLeft < 0 || mStepsLeft-- > 0;
    }
    void idleStep() override { managerTrace().push_back("idle" + std::to_string(mNumber)); }
    void postStep() override { managerTrace().push_back("post" + std::to_string(mNumber)); }
    void draw(cDraw*, uint32_t intensity, void*) override
    {
        managerTrace().push_back("draw" + std::to_string(mNumber) + ":" + std::to_string(intensity));
    }
    // Body offset as the generator set-up would take it.
    bool setup(uEffect* owner, uint32_t elementNo, uint32_t number) override
    {
        const bool ok = cParticleManager::setup(owner, elementNo, number);
        const rEffectList* list = getList();
        mBodyOffset = list ? list->getIndexWord(elementNo, 1) >> 8 : 0;
        return ok;
    }

    // Steps answering true; negative = forever.
    int32_t mStepsLeft = -1;

    static cParticleManager* make() { return new RecordingManager; }
};

// Fills the creation table's entries of kinds for the test's life.
class ScopedKinds {
public:
    explicit ScopedKinds(std::initializer_list<uint32_t> kinds)
        : mUnitGeneratorFactory(cParticleManager::sUnitGeneratorFactory)
    {
        for (uint32_t kind : kinds)
            for (auto& entry : cParticleManager::sFactory[kind])
                entry = &RecordingManager::make;
    }
    ~ScopedKinds()
    {
        for (auto& row : cParticleManager::sFactory)
            for (auto& entry : row)
                entry = nullptr;
        cParticleManager::sUnitGeneratorFactory = mUnitGeneratorFactory;
    }

private:
    cParticleManager::Factory mUnitGeneratorFactory;
};

} // namespace kx::test
