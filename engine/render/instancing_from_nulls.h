#pragma once
#include <cstdint>
#include <memory>

#include "engine/render/instancing_dynamic.h"

class cNullPointList;

// Instances placed at the null points of a nulls resource (any null-point
// list); the id of an instance is its null's index.
class cInstancingFromNulls : public cInstancingDynamic {
    KX_DTI_DECLARE(cInstancingFromNulls)

public:
    // Ids of the draw side hold 16 bits.
    static constexpr uint32_t kMaxNulls = 65536;

    cInstancingFromNulls();
    ~cInstancingFromNulls() override;

    void registerProperties(KxPropertyList* list) override;

    // Also releases the resource and the transforms.
    void clear() override;
    cNullPointList* getNulls() const { return mpNulls; }
    // Holds a reference of nulls (none allowed) and places one instance at
    // each of its first 65,536 nulls.
    void setNulls(cNullPointList* nulls);

    uint32_t getInstanceNum() const override { return mNullNum; }
    void getInstanceMatrix(KxMatrix44* out, uint32_t id) const override;
    const float* getInstanceData(uint32_t id) const override;

private:
    KxObject* getNullsObject() const;
    void setNullsObject(KxObject* object);
    void dropTransforms();

    cNullPointList* mpNulls = nullptr;
    uint32_t mNullNum = 0;
    std::unique_ptr<float[]> mpTransforms;
};
