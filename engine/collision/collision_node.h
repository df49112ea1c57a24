#pragma once
#include <atomic>
#include <cstdint>

#include "engine/collision/object_base.h"
#include "engine/math/collision_util/array_ex.h"
#include "engine/math/primitives.h"

class KxGeometry;

namespace nCollision {

class cGeometry;

// The empty box: overlaps nothing, and any box merged in replaces it.
KxAABB emptyAABB();
// Component-wise minimum of the minima and maximum of the maxima, w 0.
void mergeAABB(KxAABB& out, const KxAABB& a, const KxAABB& b);
// Touching boxes overlap.
bool overlapAABB(const KxAABB& a, const KxAABB& b);

// What moving collision works with: any number of geometries (each wrapping
// one primitive shape) under one bounding box. The node owns its geometries;
// slots may be empty. Geometries are of the class EditDTI names; without one
// the node holds none.
class cCollisionNode : public cObjectBase {
    KX_DTI_DECLARE(cCollisionNode)

public:
    // Geometries of class cGeometry.
    cCollisionNode();
    // editDTI is kept only when it is cGeometry or derives from it.
    explicit cCollisionNode(const KxDTI* editDTI);
    ~cCollisionNode() override;

    void registerProperties(KxPropertyList* list) override;
    // u8 Active, u32 count, per slot u8 present and the geometry's record,
    // 32 bytes BoundingAABB. False without EditDTI (after Active), for a
    // count the data cannot hold and for a geometry record that fails; what
    // was read stays owned by the node.
    bool read(KxStreamReader& reader, KxStream& stream) override;
    // Runs updateBounds before writing the box; false without EditDTI.
    bool write(KxStreamWriter& writer, KxStream& stream) override;
    // An active node refreshes its geometries and merges their boxes.
    void update() override;
    void copy(const cObjectBase* source) override;

    // Nothing for a source that is no node or the node itself.
    virtual void copyFrom(const cCollisionNode* source, bool keepEditDTI, bool copyGeometries);
    virtual void clearUpdate() { mFlgUpdated.store(false, std::memory_order_relaxed); }
    // Brought up to date once per collision cycle (the node object).
    virtual void setup() {}
    // A new geometry with the shape in the first empty slot (else
    // appended); its index, or -1.
    virtual int32_t createGeometry(const KxGeometry* shape, bool copyShape);
    // Replaces the shape of the geometry at index; an empty or missing slot
    // creates one through createGeometry (whose index is returned).
    virtual int32_t setGeometry(const KxGeometry* shape, uint32_t index, bool copyShape);
    // Inserts a new geometry at index (an empty slot there is filled);
    // beyond the length as setGeometry.
    virtual int32_t insertGeometry(const KxGeometry* shape, uint32_t index, bool copyShape);
    virtual KxGeometry* getShape(uint32_t index) const;
    // compact: the entry leaves the array; else the slot becomes empty
    // (false when it already was).
    virtual bool removeGeometry(uint32_t index, bool compact);
    virtual void clearGeometry();

    // The box from every geometry's updateAABB, ignoring activity.
    void updateBounds();
    // After an object-file load: the node owns its geometries and each
    // geometry its shape, whatever the file said of that.
    void ownLoadedGeometries();
    const KxAABB& getBoundingAABB() const { return BoundingAABB; }

    uint32_t getGeometryNum() const { return GeometryArray.getLength(); }
    bool hasGeometry() const { return GeometryArray.getLength() != 0; }
    // Accessors by slot: 0, null or false for an index out of range, an
    // empty slot or a geometry without the member.
    cGeometry* getGeometry(uint32_t index) const;
    uint32_t getGeometryAttribute(uint32_t index) const;
    uint32_t getGeometryUserID(uint32_t index) const;
    KxObject* getGeometryUserPtr(uint32_t index) const;
    bool getGeometryAutoDelete(uint32_t index) const;
    bool isGeometryActive(uint32_t index) const;
    bool setGeometryActive(bool active, uint32_t index);

    // createGeometry, then the expanded geometry's attribute, user id, user
    // pointer and AutoDelete; the index or -1.
    int32_t addGeometry(const KxGeometry* shape, uint32_t attribute, uint32_t userID, KxObject* userPtr, bool copyShape,
                        bool autoDelete);
    // setGeometry in place (or createGeometry), then as addGeometry.
    int32_t setGeometryAt(const KxGeometry* shape, uint32_t index, uint32_t attribute, uint32_t userID,
                          KxObject* userPtr, bool copyShape, bool autoDelete);

    const KxDTI* getEditDTI() const { return EditDTI; }

    const KxDTI* EditDTI = nullptr;
    KxCollisionUtil::KxArrayEx GeometryArray;
    KxAABB BoundingAABB;
    uint32_t mNodeTag = 0xFFFF00FF;
    // Set when the node was brought up to date in this collision cycle. Set
    // by exchange, so that of several threads preparing one node only one
    // does the work.
    std::atomic<bool> mFlgUpdated{false};

protected:
    // A new geometry of the EditDTI class, or null.
    cGeometry* newGeometry() const;

private:
    const char* getEditDTIName() const;
    void setEditDTIName(const KxString&) {}
    // Attribute, user id, user pointer and AutoDelete of the expanded
    // geometry at index.
    void setExpansion(uint32_t index, uint32_t attribute, uint32_t userID, KxObject* userPtr, bool autoDelete);
};

} // namespace nCollision
