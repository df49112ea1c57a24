#pragma once
#include <cstdint>

#include "engine/effect/effect_block.h"
#include "engine/math/matrix44.h"
#include "engine/render/null_point_list.h"

// A nulls resource ("nls"): placement transforms exported from a modelling
// tool, 240 bytes each, whose last 48 bytes hold the transform in the
// encoding mType names. Instanced drawing places one instance per null.
class rNulls : public cNullPointList {
    KX_DTI_DECLARE(rNulls)

public:
    static constexpr uint16_t kVersion = 5;
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint32_t kRecordSize = 240;
    static constexpr uint32_t kTransformOffset = 192;
    static constexpr uint32_t kAttr = 18;
    // mType values.
    enum Type : uint32_t { TYPE_MATRIX = 0, TYPE_QUATERNION = 1, TYPE_EULER = 2 };

    rNulls();
    ~rNulls() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "nls"; }
    // False, keeping nothing, for another magic or version or a stream that
    // ends before the records do.
    bool load(KxStream* stream) override;
    // Header and records; true when the stream took every byte (false when
    // the records were cleared away).
    bool save(KxStream* stream) override;
    // Frees the records; the count and the type stay.
    void unload() override;

    // Null index as a matrix by mType; the identity for an index without a
    // record.
    KxMatrix44 getMatrix(uint32_t index) const;

    uint32_t getNullsCount() const { return NullsCount; }
    // The null-point list instancing reads.
    uint32_t getNullNum() const override { return NullsCount; }
    KxMatrix44 getNullMatrix(uint32_t i) const override { return getMatrix(i); }
    uint32_t getType() const { return mType; }
    const uint8_t* getRecords() const { return mRecords.data(); }

private:
    EffectBlock mRecords;
    uint32_t NullsCount = 0;
    uint32_t mType = TYPE_QUATERNION;
};
