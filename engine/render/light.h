#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/math/vector.h"
#include "engine/render/scene_tree_handle.h"

// The base of the light units. A light registers with the scene while it
// lives, keeps its values as plain members (no transform of its own) and
// each frame writes the records the renderer reads into the half of each
// record pair chosen by its frame parity, so the rendering thread can still
// read the other half written the frame before.
class uLight : public cUnit {
    KX_DTI_DECLARE(uLight)

public:
    // Attribute word layout: "mAttr" in bits 0-7, then the kind and flags.
    static constexpr uint32_t ATTR_AMBIENT = 1u << 1;
    static constexpr uint32_t ATTR_NEGATIVE = 1u << 2;
    static constexpr uint32_t ATTR_KIND_ONLY = 1u << 3;
    static constexpr uint32_t ATTR_CAMERA_RELATIVE = 1u << 4;
    static constexpr uint32_t ATTR_LIMIT_RANGE = 1u << 7;
    static constexpr uint32_t kAttrMask = 0xFF;
    static constexpr uint32_t kKindShift = 8;
    static constexpr uint32_t kKindMask = 0x3Fu << kKindShift;
    static constexpr uint32_t FLAG_LOCAL = 1u << 14;
    static constexpr uint32_t FLAG_PARITY = 1u << 15;
    static constexpr uint32_t FLAG_APPROXIMATE_DISABLE = 1u << 16;
    static constexpr uint32_t kPriorityShift = 17;
    static constexpr uint32_t kPriorityMask = 0x7FFF;
    static constexpr uint32_t kDefaultPriority = 127;
    // Words of a light record and the first of its three range rows.
    static constexpr uint32_t kRecordWords = 48;
    static constexpr uint32_t kRangeRowWord = 20;

    // A range box: axes (unit length), origin and half extents.
    struct RangeBox {
        KxVector3 mAxis[3];
        KxVector3 mOrigin;
        KxVector3 mHalfExtent;
    };

    uLight();
    ~uLight() override;

    void registerProperties(KxPropertyList* list) override;
    uint64_t getSystemGroup() override;
    // Flips the frame parity.
    void move() override;
    void lateUpdate() override;
    bool getCenter(KxVector4* outCenter) override;
    void getSceneOrder(uint32_t* outCategory, uint32_t* outOrder) override;

    virtual bool getRangeOBB(RangeBox* outBox);
    virtual void setRangeOBB(const RangeBox& box);

    uint32_t getAttr() const { return mAttrWord & kAttrMask; }
    // Bit 3 needs a kind number.
    void setAttr(uint32_t attr);
    uint32_t getKind() const { return (mAttrWord & kKindMask) >> kKindShift; }
    uint32_t getPriority() const { return mAttrWord >> kPriorityShift; }
    void setPriority(uint32_t priority);
    bool isLocal() const { return (mAttrWord & FLAG_LOCAL) != 0; }
    uint32_t getParity() const { return (mAttrWord & FLAG_PARITY) ? 1 : 0; }
    uint32_t getAttrWord() const { return mAttrWord; }
    bool getApproximateDisable() const { return (mAttrWord & FLAG_APPROXIMATE_DISABLE) != 0; }
    void setApproximateDisable(bool on) { setAttrFlag(FLAG_APPROXIMATE_DISABLE, on); }
    bool getLimitRangeEnable() const { return (mAttrWord & ATTR_LIMIT_RANGE) != 0; }
    void setLimitRangeEnable(bool on) { setAttrFlag(ATTR_LIMIT_RANGE, on); }
    KxVector3 getColor() const { return mColor; }
    void setColor(const KxVector3& color) { mColor = color; }

    uint32_t getLightShaderId() const { return mLightShaderId; }
    uint32_t getApproximateShaderId() const { return mApproximateShaderId; }
    const float* getRecord(uint32_t parity) const { return mRecord[parity & 1]; }
    const float* getApproximateRecord(uint32_t parity) const { return mApproximateRecord[parity & 1]; }
    // Centre and radius.
    const KxVector4& getBoundingSphere() const { return mSphere; }
    const KxVector3& getBoundsMin() const { return mBoundsMin; }
    const KxVector3& getBoundsMax() const { return mBoundsMax; }
    uint16_t getCachedLightShaderId() const { return mCachedLightShaderId; }
    uint16_t getCachedApproximateShaderId() const { return mCachedApproximateShaderId; }

    // Where the scene keeps the light in its light tree.
    using TreeHandle = SceneTreeHandle;
    TreeHandle& getTreeHandle() { return mTreeHandle; }

    // The last step of a kind's late update: range rows and cached ids.
    void updateLight();

    uint32_t mGroup = 1;
    float mBalance = 0.0f;
    float mShadowGroup0 = 1.0f;
    float mShadowGroup1 = 0.0f;
    int32_t mMode = 0;

protected:
    void setAttrFlag(uint32_t bit, bool on) { mAttrWord = on ? (mAttrWord | bit) : (mAttrWord & ~bit); }
    float* currentRecord() { return mRecord[getParity()]; }
    float* currentApproximateRecord() { return mApproximateRecord[getParity()]; }

    uint32_t mAttrWord = kDefaultPriority << kPriorityShift;
    KxVector3 mColor{1.0f, 1.0f, 1.0f};
    float mRecord[2][kRecordWords] = {};
    float mApproximateRecord[2][kRecordWords] = {};
    uint32_t mLightShaderId = 0;
    uint32_t mApproximateShaderId = 0;
    KxVector3 mBoundsMin{};
    KxVector3 mBoundsMax{};
    KxVector4 mSphere{};
    uint16_t mCachedLightShaderId = 0;
    uint16_t mCachedApproximateShaderId = 0;
    TreeHandle mTreeHandle;
};
