#pragma once
#include <cstdint>

#include "engine/collision/common_filter.h"
#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/move_matrix.h"
#include "engine/collision/sbc_object.h"
#include "engine/core/base/array.h"
#include "engine/math/primitives.h"

class KxGeometry;
class cResource;
class rGeometry2;

// A set of primitive collision geometries carried along with something that
// moves: the geometries stay in the unit's local space and a move matrix
// places them in the world (current, halfway and previous placement). The
// owner (set model, geometry model unit, game code) fills the set, feeds a
// matrix each frame or lets the unit follow it by itself; the collision
// system asks the unit once a frame to bring its placement and box up to
// date. The unit owns its entries, each entry its shape.
class uScrollCollisionGeometry : public uScrollCollision {
    KX_DTI_DECLARE(uScrollCollisionGeometry)

public:
    // Attribute record: the attribute word, then four user words.
    static constexpr uint32_t kAttributeWords = 5;

    // One geometry of the set: its shape in local space (owned), its box as
    // the last box update found it, its attribute record and switch.
    class cGeometryInfo : public KxObject {
        KX_DTI_DECLARE(cGeometryInfo)

    public:
        cGeometryInfo(uScrollCollisionGeometry* owner = nullptr, uint32_t elementIndex = 0);
        ~cGeometryInfo() override;

        void registerProperties(KxPropertyList* list) override;
        // A shape of the type built around the present shape's bounding
        // sphere (a zero sphere at the origin without one); the shape is
        // kept when it is of that type already. Types without a rule leave
        // the entry without a shape.
        void setType(uint32_t type);
        uint32_t getType() const;
        // setType to the source's type, then the source's data.
        void setGeometry(const KxGeometry* source);
        void setAttributes(const uint32_t* record);
        // Takes ownership; the previous shape is deleted unless it is the
        // same one.
        void replaceGeometry(KxGeometry* shape);

        uScrollCollisionGeometry* mpOwner;
        uint32_t mElementIndex;
        KxGeometry* mpGeometry = nullptr;
        KxAABB mBox{};
        uint32_t mAttributes[kAttributeWords];
        bool Active = true;

    private:
        KxObject* getGeometryRef() const;
        void setGeometryRef(KxObject* shape);
        bool getActive() const { return Active; }
        void setActive(bool on) { Active = on; }
    };

    uScrollCollisionGeometry();
    // Deletes the entries; a registration still held is withdrawn.
    ~uScrollCollisionGeometry() override;

    void registerProperties(KxPropertyList* list) override;

    // ---- The geometry set ----
    // False for a null or empty resource; otherwise the set becomes copies
    // of the resource's shapes with their parameters' attribute records.
    bool setGeometryResource(rGeometry2* resource);
    // The resource the set was made from ("geo2", "geo3" or "obc"), for the
    // scroll restore; one reference is held. group names the "geo3" group
    // whose geometries the set copies.
    void setSourceResource(cResource* resource, uint32_t group);
    // Entry index takes the source (at the end when index is not below the
    // count); the entry.
    cGeometryInfo* setGeometry(const KxGeometry* source, const uint32_t* record, uint32_t index);
    cGeometryInfo* addGeometry(const KxGeometry* source, const uint32_t* record);
    // Removes entries from the end or appends default ones.
    void setGeometryNum(uint32_t n);
    uint32_t getGeometryNum() const { return mGeometryArray.getLength(); }
    // Null beyond the count; the edit form asks for one more update.
    KxGeometry* getGeometryForEdit(uint32_t i);
    KxGeometry* getGeometry(uint32_t i) const;
    const KxAABB* getGeometryBox(uint32_t i) const;
    cGeometryInfo* getGeometryInfo(uint32_t i) const;
    const uint32_t* getAttributes(uint32_t i) const;
    bool isGeometryActive(uint32_t i) const;
    void setGeometryActive(bool active, uint32_t i);

    // ---- Placement ----
    // Waits for the next update; reset applies it as a still placement.
    void setReserveMatrix(const KxMatrix44& matrix, bool reset);
    // The identity is only stored; anything else waits as a placement.
    void setMoveMatrix(const KxMatrix44& matrix);
    KxMatrix44 getMoveMatrix() const;
    void resetMatrix();
    void setAutoSync(bool on);
    bool isAutoSync() const { return mFlgAutoSync; }
    void setStopSetControl(bool on) { mFlgStopSetControl = on; }
    bool isMatrixValid() const { return mMoveMatrix.mFlgValid != 0; }
    bool isMatrixStill() const { return mMoveMatrix.mFlgStill != 0; }
    const KxAABB& getBoundingBox() const { return mBoundingBox; }
    bool isUpdateRequested() const { return mFlgUpdateOnce; }

    // ---- Owner and filter ----
    // A null owner only forgets that the owner is a coordinate unit.
    void setOwner(KxObject* owner);
    void clearOwner() { mpOwner = nullptr; }
    void setFilter(const nCollision::cScrCommonFilter& filter) { mFilter.copyFrom(filter); }
    void setScrType(uint32_t bits) { mFilter.mScrType = bits; }
    uint8_t getScrGroupIndex() const { return mFilter.getScrGroupIndex(); }
    bool checkFilter(uint32_t typeMask, uint32_t groupMask) const;

    // ---- Life ----
    // Registers with the collision system's registry (taken in at its next
    // step), then computes the box.
    void init() override;
    // A unit in state 1 or 2 without Fix unregisters and starts dying.
    void kill() override;
    // The unregistration alone, for owners that keep Fix set.
    void unregisterCollision();
    // Kept by the system's doors; null when the registry forgot it.
    void setCollisionEntry(sCollision::SbcObject::cRegisterInfo* entry) { mpCollisionEntry = entry; }
    sCollision::SbcObject::cRegisterInfo* getCollisionEntry() const { return mpCollisionEntry; }

    // ---- Driven by the collision system ----
    // The per-frame update of a unit in state 1 or 2 (returns the move
    // matrix's status, 0 when nothing was applied).
    uint32_t updateCollision();
    void updateBoundingBox();
    // World re-centring: restores shapes from the source resource for a
    // zero origin, otherwise moves them by offset.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;

    KxObject* mpOwner = nullptr;
    void* mpPlusData = nullptr;
    nCollision::cScrCollisionMoveMatrix mMoveMatrix;
    nCollision::cScrCommonFilter mFilter;
    KxMatrix44 mReserveMatrix;
    bool mFlgReserveResetSet = true;
    bool mFlgReserveMatrixSet = false;
    bool mFlgAutoSync = false;
    bool mFlgAutoSyncEnableMove = false;
    bool mFlgAlwayUpdate = false;
    bool mFlgUpdateOnce = false;
    bool mFlgStopSet = true;
    bool mFlgEnableOwner = false;
    bool mFlgOwnerIsCoord = false;
    bool mFlgOwnerIsUnit = false;
    bool mFlgStopSetControl = false;

private:
    cGeometryInfo* newEntry(uint32_t elementIndex);
    uint32_t applyReserveMatrix();
    void syncWithOwner();

    sCollision::SbcObject::cRegisterInfo* mpCollisionEntry = nullptr;
    KxArray mGeometryArray;
    KxAABB mBoundingBox{};
    // Geometry i of the source, null beyond its set or without a source.
    const KxGeometry* getSourceGeometry(uint32_t i) const;

    cResource* mpSource = nullptr;
    uint32_t mSourceGroup = 0;
    KxVector3* mpSavedPos = nullptr;
    KxQuaternion* mpSavedRot = nullptr;
};
