#pragma once
#include <cstdint>
#include <memory>

#include "engine/framework/resource.h"
#include "engine/math/vector.h"

// A set of occluder quads loaded with a stage from an "occ" file and
// handed to the occluder system. The file is read whole before anything
// is replaced: a bad file leaves the previous quads.
class rOccluder : public cResource {
    KX_DTI_DECLARE(rOccluder)

public:
    static constexpr uint16_t kVersion = 3411;
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint32_t kQuadSize = 65;

    // One quad: its corners in order around it (the fourth float of each
    // is kept as the file has it), and whether the system uses it.
    class cQuad : public KxObject {
        KX_DTI_DECLARE(cQuad)

    public:
        cQuad();
        void registerProperties(KxPropertyList* list) override;
        // Moves corner 3 onto the plane of corners 0-2.
        virtual void fitting();

        KxVector4 mQuad[4];
        bool mActive = true;
    };

    rOccluder();
    ~rOccluder() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override;
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override;

    uint32_t getQuadNum() const { return mOccluderCount; }
    cQuad* getQuad(uint32_t i) const { return i < mOccluderCount ? &mpOccluder[i] : nullptr; }
    // count quads with their defaults in place of the current ones.
    void resetQuads(uint32_t count);

private:
    KxObject* getQuadObject(uint32_t i) const { return getQuad(i); }

    uint32_t mOccluderCount = 0;
    std::unique_ptr<cQuad[]> mpOccluder;
};

// Moves corner 3 of a quad onto the plane through corners 0, 1 and 2 (a
// zero normal, three corners on a line, leaves it).
void fitOccluderQuad(KxVector4 (&corners)[4]);
