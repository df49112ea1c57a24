#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/framework/unit_ref.h"
#include "engine/math/vector.h"
#include "engine/render/scene_tree_handle.h"

class cDraw;
class cLightVolume;
class rTexture;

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
    // Spherical-harmonics output: red, green, blue, three float4 each.
    static constexpr uint32_t kSHFloats = 36;

    // A range box: axes (unit length), origin and half extents.
    struct RangeBox {
        KxVector3 mAxis[3];
        KxVector3 mOrigin;
        KxVector3 mHalfExtent;
    };

    uLight();
    ~uLight() override;
    uLight(const uLight&) = delete;
    uLight& operator=(const uLight&) = delete;

    void registerProperties(KxPropertyList* list) override;
    uint64_t getSystemGroup() override;
    // Flips the frame parity.
    void move() override;
    void lateUpdate() override;
    // Records the light's volume when shown.
    void draw(cDraw* list) override;
    bool getCenter(KxVector4* outCenter) override;
    void getSceneOrder(uint32_t* outCategory, uint32_t* outOrder) override;

    // Writes (not adds) the light's coefficients at a sample sphere
    // (centre, radius) into out; false, with nothing written, when the
    // light gives none there.
    virtual bool addToSphericalHarmonics(cDraw* draw, const KxVector4& sample, float* out);
    // Which function a forward slot takes: the light's own; the
    // approximate one unless the light disables it; the approximate one
    // in any case (brute-force lighting, which must not write the light
    // while other lists read it).
    enum ForwardMode : uint32_t { FORWARD_EXACT, FORWARD_APPROXIMATE, FORWARD_APPROXIMATE_ALWAYS };
    // Binds the light to forward slot 0-7 of a draw: its switch option, its
    // record (slot number in the low 4 bits) and projection textures, and
    // for global lights under hybrid lighting the second switch and record.
    virtual void setupForwardDraw(cDraw* draw, uint32_t slot, ForwardMode mode);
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
    // Format class (2 2D, 6 cube) and size bits of the projection texture,
    // 0 without one.
    uint8_t getProjectionClass() const { return mProjectionClass; }
    uint8_t getProjectionSize() const { return mProjectionSize; }
    rTexture* getProjectionTexture() const { return mpProjectionTexture; }
    // Holds a reference on the new texture, gives back the old one's.
    void setProjectionTexture(rTexture* texture);
    KxObject* getProjectionTextureObject() const;
    void setProjectionTextureObject(KxObject* object);
    cLightVolume* getLightVolume() const { return mpVolume; }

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
    // Registers "mpProjectionTexture" for the kinds that project.
    void addProjectionTextureProperty(KxPropertyList* list);
    void setAttrFlag(uint32_t bit, bool on) { mAttrWord = on ? (mAttrWord | bit) : (mAttrWord & ~bit); }
    // A kind's number, default "mAttr", priority and locality.
    void initKind(uint32_t kind, uint32_t attr, uint32_t priority, bool local);
    // A local position in the world: through the parent's world matrix of
    // joint while the parent is active; an inactive parent is forgotten.
    static KxVector3 toWorld(cUnitRef& parent, int32_t joint, const KxVector3& local);
    // Words 3 and 7 (shadow groups), 8-10 (colour, negated for a negative
    // light, times scale) and 11 ("mBalance" + 1) of a record.
    void writeCommonWords(float* record, float colourScale) const;
    // The light shader id by shading mode from ids (modes 1, 2, 3, other;
    // mode 3 scales the record's colour by the balance), then the
    // approximate record: the light record adjusted by the kind and
    // coloured by mode. A light with the ambient bit takes no ids.
    void finishRecords(const uint32_t (&ids)[4], uint32_t approximateId, void (*adjust)(float* approximate));
    // The fade of a distance between start (1) and end (0); false beyond end.
    static bool fadeWeight(float distance, float start, float end, float* weight);
    // The unit direction from a sample's centre to a light at position
    // ((1, 0, 0) when they meet) and the fade of their distance less the
    // sample's radius; false beyond end.
    static bool pointFade(const KxVector3& position, const KxVector4& sample, float start, float end, KxVector3* outDir,
                          float* outWeight);
    // Writes the coefficients of a directional light along direction.
    static void writeDirectional(const KxVector3& direction, const KxVector3& colour, float* out);
    // The bounds of a sphere: the box around it.
    void setSphereBounds(const KxVector3& centre, float radius);
    // The bounds of a segment grown by reach: the box of both ends grown
    // on every axis, the sphere around that box.
    void setSegmentBounds(const KxVector3& end0, const KxVector3& end1, float reach);
    float balanceScale() const;
    float* currentRecord() { return mRecord[getParity()]; }
    float* currentApproximateRecord() { return mApproximateRecord[getParity()]; }

    uint32_t mAttrWord = kDefaultPriority << kPriorityShift;
    KxVector3 mColor{1.0f, 1.0f, 1.0f};
    // Bound to draws with a slot number in the low 4 bits.
    alignas(16) float mRecord[2][kRecordWords] = {};
    alignas(16) float mApproximateRecord[2][kRecordWords] = {};
    uint32_t mLightShaderId = 0;
    uint32_t mApproximateShaderId = 0;
    KxVector3 mBoundsMin{};
    KxVector3 mBoundsMax{};
    KxVector4 mSphere{};
    uint16_t mCachedLightShaderId = 0;
    uint16_t mCachedApproximateShaderId = 0;
    uint8_t mProjectionClass = 0;
    uint8_t mProjectionSize = 0;
    rTexture* mpProjectionTexture = nullptr;
    cLightVolume* mpVolume = nullptr;
    TreeHandle mTreeHandle;
};
