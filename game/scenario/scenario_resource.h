#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/base/string.h"
#include "engine/framework/resource.h"

class cAreaHitShapeData;
class cScenarioArg;
class cScenarioParam;

// One entry as stage data stores it: its parameter block, the shape of its
// area and its argument, each owned.
class cScenarioData : public KxObject {
    KX_DTI_DECLARE(cScenarioData)

public:
    cScenarioData() = default;
    ~cScenarioData() override;
    cScenarioData(const cScenarioData&) = delete;
    cScenarioData& operator=(const cScenarioData&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // The record's display name.
    void* hook(void*) override { return &mName; }

    cScenarioParam* getParam() const { return mpParam; }
    void setParam(cScenarioParam* param);
    cAreaHitShapeData* getShape() const { return mpShape; }
    void setShape(cAreaHitShapeData* shape);
    cScenarioArg* getArg() const { return mpArg; }
    void setArg(cScenarioArg* arg);

    KxString mName;

private:
    cScenarioParam* mpParam = nullptr;
    cAreaHitShapeData* mpShape = nullptr;
    cScenarioArg* mpArg = nullptr;
};

// The scenario resource ("sce"): the stage's entry records of one kind, as
// the binary object format with format number 5.
class rScenario : public cResource {
    KX_DTI_DECLARE(rScenario)

public:
    static constexpr uint32_t kFormat = 5;

    rScenario();
    ~rScenario() override = default;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "sce"; }
    // False for a stream that is not a whole file of this format.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;

    // The records; an element may be of another class (it gives no entry).
    KxArray mArray;
};
