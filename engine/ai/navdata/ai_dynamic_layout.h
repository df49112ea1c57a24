#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/framework/resource.h"
#include "engine/math/primitives.h"

class KxStreamReader;
class KxStreamWriter;

// The "dpth" resource: a list of named oriented boxes. Owns its paths.
class rAIDynamicLayout : public cResource {
    KX_DTI_DECLARE(rAIDynamicLayout)

public:
    // One named box.
    class ObjPath : public KxObject {
        KX_DTI_DECLARE(ObjPath)

    public:
        ObjPath() = default;
        ~ObjPath() override = default;

        void registerProperties(KxPropertyList* list) override;

        KxString mName;
        KxOBB mOBB{};
    };

    static constexpr uint32_t kMagic = 0x00485044; // "DPH"
    static constexpr uint32_t kVersion = 1;

    rAIDynamicLayout();
    ~rAIDynamicLayout() override;
    rAIDynamicLayout(const rAIDynamicLayout&) = delete;
    rAIDynamicLayout& operator=(const rAIDynamicLayout&) = delete;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "dpth"; }
    // False for a wrong magic or version (nothing changes) and for a path
    // count the bytes left cannot hold (the list is then empty).
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;

    ObjPath* getObjPath(uint32_t i) { return i < mNumberOfPath ? &mpObjPath[i] : nullptr; }
    // Copies name, matrix and extent into path i (in range), the fourth
    // extent word cleared.
    void setObjPath(ObjPath* path, uint32_t i);
    void resizeObjPath(uint32_t n);

    ObjPath* mpObjPath = nullptr;
    uint32_t mNumberOfPath = 0;

private:
    KxObject* getObjPathObject(uint32_t i) { return getObjPath(i); }
    uint32_t getObjPathCount() { return mNumberOfPath; }
    // The count of the array, apart from the registered member.
    uint32_t mPathCapacity = 0;
};
