#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/object/object.h"
#include "engine/math/vector.h"

class cUnit;

// One shape of an area hit as stage data stores it: a box and two flag
// bytes that mark the hit. So far a least form.
class cAreaHitShapeData : public KxObject {
    KX_DTI_DECLARE(cAreaHitShapeData)

public:
    cAreaHitShapeData() = default;
    ~cAreaHitShapeData() override = default;

    void registerProperties(KxPropertyList* list) override;
    bool contains(const KxVector3& point) const;

    KxVector3 mMin;
    KxVector3 mMax;
    uint8_t mFlagA = 0;
    uint8_t mFlagB = 0;
};

// A named area trigger: its shapes, the players found inside it (bit N for
// player N) and the detect attribute of its owner. So far a least form.
class cAreaHit : public KxObject {
    KX_DTI_DECLARE(cAreaHit)

public:
    // Hit flags set by the shapes' two flag bytes.
    static constexpr uint32_t kFlagShapeA = 0x2000000;
    static constexpr uint32_t kFlagShapeB = 0x4000000;

    cAreaHit();
    ~cAreaHit() override = default;

    // Takes the shape (owned from here on).
    void addShape(cAreaHitShapeData* shape);
    uint32_t getShapeCount() const { return mShapes.getLength(); }
    cAreaHitShapeData* getShape(uint32_t i) const { return static_cast<cAreaHitShapeData*>(mShapes.get(i)); }
    bool contains(const KxVector3& point) const;
    // The point test; number is passed through for the owner's sake.
    virtual bool checkPoint(const KxVector3& point, int32_t number);
    // Whether a player unit stands in the area.
    virtual bool checkUnit(cUnit* unit);

    uint32_t getContactBits() const { return mContactBits; }
    void setContactBits(uint32_t bits) { mContactBits = bits; }
    uint32_t getAttribute() const { return mAttribute; }
    void setAttribute(uint32_t attribute) { mAttribute = attribute; }
    uint32_t getFlags() const { return mFlags; }
    KxObject* getOwner() const { return mpOwner; }
    void setOwner(KxObject* owner) { mpOwner = owner; }
    bool isActive() const { return mbActive; }
    void setActive(bool on) { mbActive = on; }

private:
    KxArray mShapes;
    KxObject* mpOwner = nullptr;
    uint32_t mAttribute = 0;
    uint32_t mContactBits = 0;
    uint32_t mFlags = 0;
    bool mbActive = false;
};
