#pragma once
#include <cstdint>

#include "engine/render/instancing_dynamic.h"

// Instances given by the client as up to 256 groups of up to 255 matrices;
// the id of instance i of group g is (g << 8) | i.
class cInstancingFromMatrices : public cInstancingDynamic {
    KX_DTI_DECLARE(cInstancingFromMatrices)

public:
    static constexpr uint32_t kGroupNum = 256;
    static constexpr uint32_t kMaxGroupCount = 255;
    static constexpr uint8_t kGroupFree = 1;

    struct Group {
        uint8_t mFlags = kGroupFree;
        uint8_t mCount = 0;
        uint16_t mFirst = 0;
        // The stored transforms, 12 floats each.
        float* mpTransforms = nullptr;
    };

    cInstancingFromMatrices();
    ~cInstancingFromMatrices() override;

    // The lowest free group number, or -1.
    int32_t findFreeGroup() const;
    // False (nothing changed) for a number outside 0-255 or in use, or a
    // count above 255.
    bool addGroup(int32_t group, const KxMatrix44* matrices, uint32_t count);
    // Nothing for a free group.
    void removeGroup(int32_t group);
    // The stored transform only: the culling box stays as computed.
    void setInstanceMatrix(uint32_t id, const KxMatrix44& matrix);

    uint32_t getInstanceNum() const override { return mTotal; }
    void getInstanceMatrix(KxMatrix44* out, uint32_t id) const override;
    const float* getInstanceData(uint32_t id) const override;

    const Group& getGroup(uint32_t group) const { return mGroups[group % kGroupNum]; }
    uint32_t getGroupNum() const { return mGroupNum; }
    uint8_t getGroupOrder(uint32_t i) const { return mOrder[i % kGroupNum]; }

private:
    // The transform of an id, null for a free group or past its count.
    float* findTransform(uint32_t id) const;

    Group mGroups[kGroupNum];
    uint8_t mOrder[kGroupNum] = {};
    uint32_t mGroupNum = 0;
    uint32_t mTotal = 0;
};

// The stored form of a matrix: its first three columns, four floats each.
void storeInstanceTransform(const KxMatrix44& matrix, float* out);
KxMatrix44 loadInstanceTransform(const float* transform);
