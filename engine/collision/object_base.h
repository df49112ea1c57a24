#pragma once
#include "engine/core/object/object.h"
#include "engine/math/primitives.h"

class KxStream;
class KxStreamReader;
class KxStreamWriter;

namespace nCollision {

// The common base of collision nodes and geometries: an activity switch and
// the binary record operations that nodes, geometries and the files that
// embed them share.
class cObjectBase : public KxObject {
    KX_DTI_DECLARE(cObjectBase)

public:
    cObjectBase() = default;
    ~cObjectBase() override = default;
    cObjectBase(const cObjectBase&) = delete;
    cObjectBase& operator=(const cObjectBase&) = delete;

    void registerProperties(KxPropertyList* list) override;

    // The binary record through reader or writer; stream is the stream under
    // them, used directly for embedded "QFS" objects. False on a record
    // that cannot be read (or written) as a whole.
    virtual bool read(KxStreamReader& reader, KxStream& stream);
    virtual bool write(KxStreamWriter& writer, KxStream& stream);
    // Per-frame refresh.
    virtual void update() {}
    virtual void copy(const cObjectBase* source);
    virtual bool isActive() const { return Active; }
    virtual void setActive(bool active) { Active = active; }

    bool Active = true;
};

// A box in a record: minimum then maximum, x, y, z, w as f32 each. The
// fourth floats are read and dropped (boxes keep 0 there).
void readBox(KxStreamReader& reader, KxAABB& box);
void writeBox(KxStreamWriter& writer, const KxAABB& box);

// A copy's take-over of a user object, so that one object never has two
// owners: an owned source object gives the destination a clone it owns; a
// shared one is shared (not owned); sharing the object the destination
// already holds leaves its ownership as it was. The destination's previous
// object is deleted when it owned it, unless it is the source's.
void copyUserObject(KxObject*& object, bool& owned, KxObject* source, bool sourceOwned);

// How a record embeds an object: u32 type id (0: none), then the object as
// a binary "QFS" object of the table, read from the stream itself. A format
// of kOwnVersion stores each object in the format its "ver" member names; a
// single-owner read refuses a file that hands one object to two places.
struct EmbeddedObjectForm {
    static constexpr int32_t kOwnVersion = -1;
    uint32_t table;
    int32_t format;
    bool singleOwner;
    uint32_t saveMode; // a KxQfs::Mode
};
// Null with true for none; false (and null) for a class the file may not
// create or a failed load.
bool readEmbeddedObject(KxStreamReader& reader, KxStream& stream, const EmbeddedObjectForm& form, KxObject*& out);
// u32 0, or the object's type id followed by the object saved to the stream.
bool writeEmbeddedObject(KxStreamWriter& writer, KxStream& stream, const EmbeddedObjectForm& form, KxObject* object);

// The user object of a record, in the user-object form.
bool readUserObject(KxStreamReader& reader, KxStream& stream, KxObject*& out);
bool writeUserObject(KxStreamWriter& writer, KxStream& stream, KxObject* object);

} // namespace nCollision
