#pragma once
#include <cstdint>

#include "engine/collision/zone/contents_pool.h"
#include "engine/core/object/object.h"
#include "engine/math/collision_util/dynamic_bvh.h"

class cZoneContents;
class cZoneExtendObject;
class cZoneLayout;

namespace nZone {

class ShapeInfoBase;

// Linear memory that a zone resource builds its shapes in, front to back.
// The block outlives the shapes; they are never freed one by one.
struct NativeShapeBlock {
    uint8_t* base = nullptr;
    uint32_t used = 0;
    // Bytes available from base; a shape that would not fit is not built.
    uint32_t capacity = 0;
};

// One zone of a zone layout (or of a zone resource): its shape, owned or
// borrowed (from another element or from a resource's data block), its
// priority, enable and dynamic state, its group and the contents list that
// says what it means to the game. The layout owns its elements; a dynamic
// element also sits in one of the layout's trees through its leaf.
class cLayoutElement : public KxObject {
    KX_DTI_DECLARE(cLayoutElement)

public:
    static constexpr int32_t kDefaultPriority = 512;

    cLayoutElement() = default;
    ~cLayoutElement() override;
    cLayoutElement(const cLayoutElement&) = delete;
    cLayoutElement& operator=(const cLayoutElement&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Priority, enable and an owned copy of other's shape; the contents of
    // other's list into this one's when both have one.
    virtual void copyFrom(const cLayoutElement* other);

    // Builds a default shape of the kind in the block and borrows it. A kind
    // above 11 leaves the element without a shape and still succeeds; false
    // only when the block has no room.
    bool createNativeShape(uint32_t kind, NativeShapeBlock& block);
    // Replaces the shape by an owned one of the kind, keeping its centre,
    // size and falloff as far as the kinds allow. Kinds above 11 and failed
    // allocations leave the element as it was.
    void setShapeType(uint32_t kind);
    uint32_t getShapeType() const;

    // A default shape of the kind on the heap (through the kind's type
    // record); null for an unknown kind or when allocation fails.
    static ShapeInfoBase* createShape(uint32_t kind);
    // Bytes a shape of the kind takes in a native block; 0 for unknown kinds.
    static uint32_t getNativeShapeSize(uint32_t kind);

    // Fills this layout element from a resource element.
    void setup(cZoneLayout* layout, cLayoutElement* source, cContentsPool* pool, uint32_t index, bool shareShapes);
    // Borrows (share) or copies source's shape; a source without a shape
    // leaves this element without one.
    void takeShape(const cLayoutElement* source, bool share);
    void setEnable(bool enable);
    // Queues the element with its layout; ignored for native shapes.
    void setDynamic(bool dynamic);
    // Back to the resource element's shape (a copy), or none.
    void restoreResourceShape();
    ShapeInfoBase* getResourceShape() const;

    // "GNo": moves mContentsPoolID to the first list of that group.
    int32_t getContentsGroupNo() const { return mContentsGroupNo; }
    void setContentsGroupNo(int32_t groupNo);
    // Stored only when there is no pool or the list exists.
    int32_t getContentsPoolID() const { return mContentsPoolID; }
    void setContentsPoolID(int32_t id);
    // Stored as read from a file, without the list lookup.
    void setContentsGroupNoDirect(int32_t groupNo) { mContentsGroupNo = groupNo; }
    // Takes ownership of shape (a different one frees an owned previous one).
    ShapeInfoBase* getShapeInfo() const { return mpShapeInfo; }
    void setShapeInfo(ShapeInfoBase* shape);

    cContentsPool::cContentsList* getContentsList() const;
    uint32_t getContentsNum() const;
    cZoneContents* getContents(uint32_t n) const;
    // Exact class only; -1 when none from start on.
    int32_t findContentsIndex(const KxDTI* type, uint32_t start) const;
    cZoneContents* findContents(const KxDTI* type, uint32_t start) const;

    // Enabled, and its group (when the owner has one for it) enabled.
    bool passesFilter() const;
    // The extension object when it is a cZoneExtendObject.
    cZoneExtendObject* getExtendObject() const;
    // Replaces (deleting) the extension object and takes ownership.
    void setExtendObject(KxObject* object);

    cZoneLayout* mpOwner = nullptr;
    int32_t mPriority = kDefaultPriority;
    ShapeInfoBase* mpShapeInfo = nullptr;
    int32_t mContentsPoolID = -1;
    int32_t mContentsGroupNo = -1;
    bool mIsEnable = true;
    bool mIsDynamic = false;
    // The shape belongs to someone else: never freed by this element.
    bool mIsShapeBorrowed = false;
    // Position in its layout's (or resource's) element array.
    uint32_t mIndex = 0;
    uint32_t mLayoutGroupIndex = 0;
    // Position inside its resource group's element list, as stored in the
    // zone file.
    uint32_t mIndexOfLayoutGroup = 0;
    // Owned; usually a cZoneExtendObject.
    KxObject* mpExtendObj = nullptr;
    uint32_t mUniqueID = 0xFFFFFFFFu;
    int32_t mGroupID = -1;
    // Leaf in a dynamic tree while the element is in one.
    cDynamicBVHCollision::Node* mpLeaf = nullptr;
    cContentsPool* mpContentsPool = nullptr;

private:
    void releaseShape();
    // Copies other's shape into an owned shape of its kind.
    void copyShape(const ShapeInfoBase& other);
    uint32_t getShapeTypeValue() const { return getShapeType(); }
    void setShapeTypeValue(uint32_t kind) { setShapeType(kind); }
    int32_t getGroupNoValue() const { return mContentsGroupNo; }
};

} // namespace nZone
