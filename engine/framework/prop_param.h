#pragma once
#include <cstdint>

#include "engine/framework/resource.h"

// A parameter set ("prp"): one reflected object of any class, stored in the
// binary object format under its class id. The object's leading "ver"
// property is the format number of the stored data, so a class that
// changes its members refuses files written for an older layout. The
// resource owns the object.
class rPropParam : public cResource {
    KX_DTI_DECLARE(rPropParam)

public:
    static constexpr uint8_t kMagic[4] = {'P', 'R', 'P', 'Z'};
    static constexpr uint32_t kTag = 0x77CED14C;
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint32_t kObjectTable = 65536;
    // The resource attribute word of the class.
    static constexpr uint32_t kAttr = 18;

    rPropParam();
    ~rPropParam() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "prp"; }
    // Replaces the object with the one the stream holds. False (and no
    // object) for another magic or tag, a class id that names no class or a
    // class no file may create (abstract, outside the object tree, a
    // system), or object data the reader refuses.
    bool load(KxStream* stream) override;
    // False without an object or when the stream refuses bytes; the object
    // is kept either way.
    bool save(KxStream* stream) override;
    void unload() override;

    KxObject* getEditObject() const { return mpEditObject; }
    // Takes ownership of object, deleting the one held before.
    void setEditObject(KxObject* object);
    // The object's first registered property when it is a u16 named "ver"
    // with attribute bits 0 and 1 set; otherwise (and without an object) 0.
    uint16_t getVersion() const;

private:
    KxObject* mpEditObject = nullptr;
};
