#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/framework/resource.h"
#include "engine/math/vector.h"

// Collision shapes bound to model joints ("ccl"), against which chain
// nodes are pushed out. Records are read field by field.
class rChainCol : public cResource {
    KX_DTI_DECLARE(rChainCol)

public:
    static constexpr uint32_t kMagic = 0x004C4343; // "CCL\0"
    static constexpr uint32_t kVersion = 0x80618;
    static constexpr uint32_t kHeaderBytes = 16;
    static constexpr uint32_t kRecordBytes = 64;

    enum Kind : uint8_t { KIND_SPHERE = 0, KIND_CAPSULE = 1, KIND_BOX = 3 };

    // One shape: joint numbers A and B (low bytes used), the kind, the
    // first position (sphere centre, capsule end, box centre) in joint A's
    // space, the second (capsule end in joint B's space, box half-extents),
    // the radius and the box's rotation angles about x, y and z.
    struct Record {
        uint16_t jointA = 0;
        uint16_t jointB = 0;
        uint8_t kind = 0;
        KxVector3 posA;
        KxVector3 posB;
        float radius = 0.0f;
        KxVector3 angles;
    };

    rChainCol();
    ~rChainCol() override;

    const char* getExtension() override { return "ccl"; }
    // False for a wrong magic or version, for a byte count other than
    // count × 64, for records the file cannot hold, and for a file that
    // ends early; a refused file keeps no records.
    bool load(KxStream* stream) override;
    // Drops the records.
    void unload() override;

    std::span<const Record> getRecords() const { return mRecords; }

    uint32_t mMagic = kMagic;
    uint32_t mVersion = kVersion;
    uint32_t mRecordNum = 0;
    uint32_t mRecordBytes = 0;

private:
    std::vector<Record> mRecords;
};
