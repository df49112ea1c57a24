#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/resource.h"

class rGeometry2;

// Several "geo2" geometry sets stored whole in one file ("geog"): an
// 8-byte header, then the resource itself as a binary "QFS" object stream.
// The sets belong to the group and live as long as it does; each knows the
// group through its parent reference, so units never count references on
// them.
class rGeometry2Group : public cResource {
    KX_DTI_DECLARE(rGeometry2Group)

public:
    static constexpr uint32_t kMagic = 0x676F6567; // "geog"
    static constexpr uint32_t kVersion = 0x0BFB7B00;

    rGeometry2Group();
    ~rGeometry2Group() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "geog"; }
    bool afterLoad() override { return true; }
    // False on a wrong magic or version and on a failed or truncated object
    // stream; the group is then left empty with the header words of a new
    // group, so that it saves a loadable file.
    bool load(KxStream* stream) override;
    // The header words as they stand, then the object stream.
    bool save(KxStream* stream) override;
    void unload() override { clear(); }
    // Deletes the member sets.
    void clear();

    uint32_t getGeometryNum() const { return mGeometryResourceArray.getLength(); }
    // Null beyond the count and for an element that is no "geo2" set.
    rGeometry2* getGeometry(uint32_t position) const;
    // Takes ownership; appended with this group as its parent.
    bool addGeometry(rGeometry2* geometry);

    uint32_t mMagic = kMagic;
    uint32_t mVersion = kVersion;
    KxArray mGeometryResourceArray;
};
