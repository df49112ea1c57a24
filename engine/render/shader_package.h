#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"

namespace nDraw {
struct ShaderProgram;
}

// A package of compiled shader variants (a shader cache below "sc"): programs found by (variant key, check word)
// through 4096 hash buckets chosen by the key's low 12 bits, each variant with the data record that tells two caches'
// copies apart. Owns its programs. So far variants are added in memory; reading the package file comes with the shader
// files.
class rShaderPackage : public cResource {
    KX_DTI_DECLARE(rShaderPackage)

public:
    static constexpr uint32_t kBucketCount = 4096;
    // What makes a variant: two hash words and the data words compared.
    struct DataRecord {
        uint32_t mHash[2] = {};
        std::vector<uint32_t> mWords;
        bool operator==(const DataRecord&) const = default;
    };
    struct Entry {
        uint32_t mKey = 0;
        uint32_t mCheck = 0;
        // 1-based index of the next entry of the bucket, 0 ends.
        uint32_t mNext = 0;
        uint32_t mProgram = 0;
        DataRecord mData;
    };

    rShaderPackage();
    ~rShaderPackage() override;

    // Adds a variant and takes the program over; false (the program stays
    // the caller's) when the pair is there already.
    bool addProgram(uint32_t key, uint32_t check, nDraw::ShaderProgram* program, DataRecord data);
    nDraw::ShaderProgram* findProgram(uint32_t key, uint32_t check) const;
    // The data record of the first variant of that key, or none.
    const DataRecord* findData(uint32_t key) const;

    uint32_t getEntryNum() const { return uint32_t(mEntries.size()); }
    const Entry& getEntry(uint32_t i) const { return mEntries[i]; }

private:
    uint32_t mBuckets[kBucketCount] = {};
    std::vector<Entry> mEntries;
    std::vector<nDraw::ShaderProgram*> mPrograms;
};
