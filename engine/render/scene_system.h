#pragma once
#include <cstdint>
#include <vector>

#include <span>
#include <string>

#include "engine/framework/system.h"
#include "engine/math/primitives.h"
#include "engine/render/light.h"
#include "engine/render/scene_tree_handle.h"

class cDraw;
class cUnit;
namespace nDraw {
class Texture;
class VertexBuffer;
} // namespace nDraw
class rTexture;
class uAmbientLight;
class uGrassWind;
class uShadow;

// The scene system: the scene objects (lights, shadows, fogs, tone map,
// winds) that registered themselves, sorted once a frame into category
// slices, and the texture settings the texture loader reads. One
// instance, reached through mpInstance.
class sScene : public cSystem {
    KX_DTI_DECLARE(sScene)

public:
    // "HIGHEST" 0 ... "LOWEST" 4.
    static constexpr uint32_t kLowestDetail = 4;
    // "1", "2", "4" ... "256" as 0-8: the smallest level kept has at
    // least that many texels on its larger side.
    static constexpr uint32_t kLargestMipLimit = 8;

    // Scene categories the objects report; anything else is 9.
    enum Category : uint32_t {
        CATEGORY_LOCAL_LIGHT = 0,
        CATEGORY_LIGHT = 1,
        CATEGORY_SHADOW_REGION = 2,
        CATEGORY_AMBIENT_LIGHT = 3,
        CATEGORY_SHADOW = 4,
        CATEGORY_FOG = 5,
        CATEGORY_TONE_MAP = 6,
        CATEGORY_WIND = 7,
        CATEGORY_WIND_DIRECTION = 8,
        CATEGORY_NONE = 9,
    };
    static constexpr uint32_t kCategoryCount = 10;
    static constexpr uint32_t kDefaultCapacity = 2048;
    static constexpr uint32_t kLightTreeLeaves = 1000;
    static constexpr uint32_t kWindTreeLeaves = 100;
    // Shadows bound per group at most.
    static constexpr uint32_t kShadowsPerGroup = 2;

    // A row of a group table: the name tools show for one group bit.
    struct GroupName {
        const char* mpName;
        uint32_t mBit;
    };

    // One category's slice of the sorted object list.
    struct Range {
        uint32_t mFirst = 0;
        uint32_t mCount = 0;
    };

    explicit sScene(uint32_t capacity = kDefaultCapacity);
    ~sScene() override;

    void registerProperties(KxPropertyList* list) override;
    // Empties the entry list (and with it the sorted list).
    void reset() override;
    // Rebuilds the sorted list from the entries drawn this frame.
    void move() override;

    void shiftOrigin(const KxVector3& offset, const KxVector3& origin) override;

    // Appends a unit; null units and registrations past the capacity are
    // dropped. A unit added twice is listed twice.
    void addObject(cUnit* unit);
    // Takes out the first entry equal to unit (the last entry fills the gap).
    void removeObject(cUnit* unit);
    // A scene object's registration for its lifetime with the scene, when
    // one exists; leaving also takes its tree node out.
    static void join(cUnit* unit);
    static void leave(cUnit* unit, SceneTreeHandle* handle = nullptr);

    // Up to capacity lights for a draw into view with a group bit in
    // groupMask: the global lights in sorted order first, then the local
    // lights whose sphere touches sphere (centre, radius), the whole list
    // ordered by priority, highest first. A full list drops its lowest.
    uint32_t getLights(uLight** out, uint32_t view, uint32_t groupMask, uint32_t capacity, const KxVector4& sphere);

    // Up to capacity winds for a box: the directions whose first mask
    // meets mask0 and second meets mask1 first, in sorted order; then the
    // point and line winds (from the wind tree, or all winds without it)
    // by priority, highest first, split so the point winds lead in order
    // and the others follow from the end backwards.
    uint32_t getGrassWinds(uint32_t capacity, const KxAABB& box, uGrassWind** out, uint32_t mask0, uint32_t mask1);

    // The first shadow dedicated to object, or null.
    uShadow* findDedicatedShadow(const cUnit* object) const;
    // Whether a shadow group holds more than one undedicated shadow.
    bool hasSeveralShadows() const;
    // Lets the last fog that matches the draw's view, draw modes and
    // material fog flag set the draw up; without one, the no-fog defaults.
    void applyScene(cDraw* draw, uint32_t materialFog);
    // The same for the tone-map control; without one, the default tone map.
    void applyToneMap(cDraw* draw);
    // Binds up to count0 (group 0, slots 0-1) and count1 (group 1, slots
    // 2-3) undedicated shadows of the groups in groupMask that reach
    // bounds, by their order value; empty slots are cleared.
    void setupShadows(cDraw* draw, uint32_t groupMask, uint32_t count0, uint32_t count1, const KxSphere& bounds);
    // Binds the first undedicated shadow of group drawn into the view;
    // false when there is none.
    bool applyShadowGroup(cDraw* draw, uint32_t group);
    void clearShadows(cDraw* draw);

    // The names of the 32 light-group bits; a derived scene may have its own.
    virtual std::span<const GroupName> getLightGroupTable() const;
    // The names of the 8 grass-wind group bits.
    std::span<const GroupName> getWindGroupTable() const;

    // Takes the handle's node out of its tree (the tree is cleared once
    // empty); the handle is empty afterwards.
    void removeTreeNode(SceneTreeHandle* handle);
    bool getUseBVH() const { return mUseBVH; }
    void setUseBVH(bool on) { mUseBVH = on; }
    const cDynamicBVHCollision& getLightTree() const { return *mpLightTree; }
    const cDynamicBVHCollision& getWindTree() const { return *mpWindTree; }

    uint32_t getUnitNum() const { return mUnitNum; }
    uint32_t getUnitEntryNum() const { return mUnitEntryNum; }
    uint32_t getCapacity() const { return mCapacity; }
    cUnit* getObject(uint32_t index) const { return index < mUnitNum ? mSorted[index] : nullptr; }
    // Categories above the last answer an empty range.
    Range getRange(uint32_t category) const { return category < kCategoryCount ? mRanges[category] : Range{}; }

    // ---- Scene set-up of a draw ----
    // Binds up to lightCount (at most 8) forward lights for the sphere,
    // ordered so lights of one shader function and projection texture are
    // adjacent, resets the empty slots and, for brute-force or reference
    // shading, writes each light kind's first and last slot.
    void setupMaterialDraw(cDraw* draw, uint32_t groupMask, uint32_t lightCount, const KxVector4& sphere);
    // Flags of setupAmbientLighting.
    static constexpr uint32_t AMBIENT_SH = 1u << 0;
    static constexpr uint32_t AMBIENT_SHADOW_REGIONS = 1u << 1;
    static constexpr uint32_t AMBIENT_ENV_CUBE = 1u << 2;
    // The ambient block: the ambient light's colour and intensities, the
    // shadow-region factors and the irradiance constants of the lights'
    // spherical-harmonics sum at the sphere; the environment cube.
    void setupAmbientLighting(cDraw* draw, uint32_t groupMask, uint32_t flags, const KxVector4& sphere);
    // The same for a box that many instances share: the local lights are
    // those whose sphere touches the box, at most lightCount (8) of them
    // by priority; every light and shadow region is sampled at the box's
    // bounding sphere.
    void setupLightsForBox(cDraw* draw, uint32_t lightCount, const KxAABB& box, uint32_t groupMask, uint32_t flags);
    // The wind block of up to count (at most 8) winds for the box and the
    // variant switches of their counts; without winds the no-wind switch.
    void setupGrassWind(cDraw* draw, uint32_t count, const KxAABB& box, uint32_t mask0, uint32_t mask1, float scale,
                        float directionScale, float windScale);
    // The root list's scene-wide constants.
    virtual void setupSceneConstants(cDraw* draw);
    // Binds a new light-count block only when the bound one holds another
    // low byte.
    void setLightCountConstant(cDraw* draw, uint32_t value);
    // Binds a texture (stamped for the frames in flight) with idBase and
    // its identifier's low 12 bits as id; null clears the slot.
    static void bindTexture(cDraw* draw, uint32_t slot, nDraw::Texture* texture, uint32_t idBase);
    // The environment cube of draws without an ambient light's own.
    nDraw::Texture* getDefaultCube() const { return mpSystemTextures[TEX_DEFAULT_CUBE]; }

    // One named texture of the shader package as tools list it, with a
    // switch the scene keeps for them.
    class TextureInfo : public KxObject {
        KX_DTI_DECLARE(TextureInfo)

    public:
        void registerProperties(KxPropertyList* list) override;
        const char* getName() const { return mName.c_str(); }
        bool mEnable = true;
        std::string mName;
        uint32_t mIndex = 0;
    };
    static constexpr uint32_t kMaxTextureInfos = 128;
    // The package's named textures in package order, at most 128, as the
    // shader system held them when the scene was made.
    const std::vector<TextureInfo>& getTextureInfos() const { return mTextureInfos; }
    KxObject* getTextureInfoObject(uint32_t i) { return i < mTextureInfos.size() ? &mTextureInfos[i] : nullptr; }
    uint32_t getTextureInfoCount() const { return uint32_t(mTextureInfos.size()); }

    // ---- System textures ----
    // Small textures every draw may bind, in the order they are made.
    enum SystemTexture : uint32_t {
        TEX_FONT,
        TEX_DEFAULT_CUBE,
        TEX_COMPARE,
        TEX_NORMAL_DECODE,
        TEX_AXIS_CUBE,
        TEX_FACE_CUBE,
        TEX_FACE_COORD_CUBE,
        TEX_WHITE,
        TEX_GREY,
        TEX_BLACK,
        TEX_NOISE,
        TEX_DITHER,
        TEX_DETAIL_FONT,
        kSystemTextureCount
    };
    static constexpr const char* kFontPath = "system\\texture\\sysfont_AM_NOMIP";
    static constexpr const char* kDefaultCubePath = "system\\texture\\DefaultCube_CM";
    static constexpr const char* kComparePath = "system\\texture\\compare_NUKI_NOMIP";
    static constexpr const char* kDetailFontPath = "system\\texture\\detail_sysfont_AM_NOMIP";
    // ---- Built-in meshes (triangle lists, no index buffer) ----
    enum Mesh : uint32_t {
        MESH_SCREEN_QUAD,
        MESH_MAPPED_SPHERE3,
        MESH_CUBE_SPHERE,
        MESH_MAPPED_SPHERE2,
        MESH_PLAIN_SPHERE,
        kMeshCount
    };
    // One vertex before it is encoded into the mesh's vertex layout.
    struct MeshVertex {
        float mPosition[3];
        float mNormal[3];
        float mTangent[4];
        float mUV[2];
    };
    // The vertices of a sphere mesh, three per triangle; empty for the
    // quad and unknown meshes.
    static std::vector<MeshVertex> buildSphereVertices(uint32_t mesh);
    // The quad's vertices are 24 bytes (position, colour, u, v); the
    // spheres use the shader package's layout 42. Null when absent.
    nDraw::VertexBuffer* getMesh(uint32_t mesh) const { return mesh < kMeshCount ? mpMeshes[mesh] : nullptr; }
    uint32_t getMeshVertexNum(uint32_t mesh) const { return mesh < kMeshCount ? mMeshVertexNum[mesh] : 0; }
    uint32_t getMeshStride(uint32_t mesh) const { return mesh < kMeshCount ? mMeshStride[mesh] : 0; }

    // Null when absent: without the font or the default cube none of the
    // later ones is made.
    nDraw::Texture* getSystemTexture(uint32_t which) const
    {
        return which < kSystemTextureCount ? mpSystemTextures[which] : nullptr;
    }

    bool getUseApproximateLighting() const { return mUseApproximateLighting; }
    // Tells the shader system when the value changes.
    void setUseApproximateLighting(bool on);
    bool mUseBruteForceLighting = false;
    bool mUseDeferredLightingHybridLightingForceBalance = false;
    // More winds than this select every wind option at once.
    int32_t mUberWindThreshold = 8;
    // Tool settings the scene keeps for tools, and test values copied into
    // the scene constants.
    bool mShowLightTree = false;
    bool mShowWindTree = false;
    int32_t mDebugView = -1;
    KxVector4 mTestParam{};
    KxVector3 mTestPosition{};
    KxVector3 mTestDirection{};
    KxVector4 mTestColor{};
    float mTestType = 0.0f;
    KxVector4 mDummyColor{0.3f, 0.3f, 0.3f, 1.0f};
    bool mWireFrame = false;
    rTexture* getTestTexture() const { return mpTestTexture; }
    // Holds a reference on the new texture, gives back the old one's.
    void setTestTexture(rTexture* texture);
    KxObject* getTestTextureObject() const;
    void setTestTextureObject(KxObject* object);

    // ---- Joint matrices ----
    // Skinned models reserve runs of 12-joint slots in the rows of one
    // 1024 x 64 texture of float4 texels (a joint is three texels), write
    // their matrices once a frame and bind them to their draws. Three
    // textures rotate: current, previous and spare.
    static constexpr uint32_t kJointRows = 64;
    static constexpr uint32_t kJointRowTexels = 1024;
    static constexpr uint32_t kJointsPerSlot = 12;
    static constexpr uint32_t kSlotsPerRow = 28;
    static constexpr uint32_t kTexelsPerJoint = 3;
    static constexpr uint32_t kSlotBytes = kJointsPerSlot * kTexelsPerJoint * 16;
    static constexpr uint32_t kFullRow = (1u << kSlotsPerRow) - 1;
    static constexpr uint32_t kNoJointRows = 0xFFFFFFFF;
    // Runs of fewer slots are also bound as constant data.
    static constexpr uint32_t kConstantJointSlots = 7;

    // A run of ceil(joints / 12) slots in one row, first fit from row 0:
    // row in bits 0-11, first slot in 12-23, length in 24-31;
    // kNoJointRows when no row has room.
    uint32_t allocJointRows(uint32_t joints);
    void freeJointRows(uint32_t code);
    // Where the run's matrices go this frame; null when the texture is not
    // locked or the run was handed out already this frame.
    float* getJointRowBuffer(uint32_t code);
    // Frame start: clears the written bits, then rotates and locks the rows
    // in use. Frame end: blends with the previous frame and unlocks.
    virtual void clearJointRowFlags();
    virtual void beginJointMatrices();
    virtual void endJointMatrices();
    // Binds both textures and the run's place to the draw; short runs also
    // as constant data, copied into the draw's memory so that it outlives
    // the texture's unlock.
    void bindJointMatrices(cDraw* draw, uint32_t code);
    nDraw::Texture* getJointTexture(uint32_t role) const { return mpJointTextures[mJointRole[role]]; }
    bool isJointTextureLocked() const { return mpJointMapped != nullptr; }
    uint32_t getJointRowWord(uint32_t row) const { return row < kJointRows ? mJointRowWords[row] : 0; }
    // Roles of getJointTexture.
    enum JointRole : uint32_t { JOINT_CURRENT, JOINT_PREVIOUS, JOINT_SPARE };

    // The "TextureDetail" setting for a texture path (0-4); the game's
    // scene system may answer per path.
    virtual uint32_t getTextureDetail(const char* path);
    // The "TextureMipLimite" setting (0-8).
    uint32_t getTextureMipLimit() const { return uint32_t(mTextureMipLimit); }
    // Values above the range are clamped.
    void setTextureDetail(uint32_t detail);
    void setTextureMipLimit(uint32_t limit);

    static sScene* mpInstance;

protected:
    // Whether the frame keeps the previous joint matrices (paused).
    virtual bool isJointPaused() const;
    // The weight of the previous frame's joint matrices (film capture's
    // sub-frame blend); 0 leaves them alone.
    virtual float getJointBlendFactor() const;

private:
    // The winds of category 7 for a box (tree or scan) by priority, highest
    // first, before any split.
    uint32_t gatherWinds(uGrassWind** out, uint32_t capacity, const KxAABB& box, uint32_t mask0, uint32_t mask1);
    // The winds for which leads answers true keep their order at the
    // front; the others fill from the end backwards.
    static void splitWinds(uGrassWind** winds, uint32_t count, bool (*leads)(const uGrassWind*));
    uAmbientLight* findAmbientLight(uint32_t view, uint32_t groupMask) const;
    // Adds the spherical-harmonics lights' coefficients at the sphere;
    // false when none gave any.
    bool sumSphericalHarmonics(cDraw* draw, uint32_t groupMask, const KxVector4& sphere, float* sum);
    // The global lights' part of that sum.
    bool sumGlobalSphericalHarmonics(cDraw* draw, uint32_t groupMask, const KxVector4& sample, float* sum);
    // Up to capacity ambient local lights whose sphere touches box, by
    // priority.
    uint32_t getLocalAmbientLights(uLight** out, uint32_t view, uint32_t groupMask, uint32_t capacity,
                                   const KxAABB& box);
    // The larger factor of the type-0 and of the other shadow regions
    // touching sample.
    void shadowRegionFactors(uint32_t view, const KxSphere& sample, float (&factors)[2]) const;
    // The switch, cube and block of an ambient set-up; sum null when no
    // light contributed.
    void bindAmbient(cDraw* draw, uint32_t groupMask, uint32_t flags, const float (&factors)[2], const float* sum);
    void createTextureInfos();
    void createSystemTextures();
    void releaseSystemTextures();
    void createMeshes();
    void releaseMeshes();
    void createJointTextures();
    void clearJointRows();
    // Puts light into the count-long list by priority; false when it
    // ranks below every entry of a full list.
    static bool insertLight(uLight** list, uint32_t* count, uint32_t capacity, uLight* light);
    // Keeps the local lights' and the point and line winds' tree nodes at
    // their boxes.
    void updateLightTree();
    void updateWindTree();
    // A new block of the size of constant buffer slot (at least floats),
    // holding the buffer's default data; null when memory ran out.
    static float* newDefaultBlock(cDraw* draw, uint32_t slot, uint32_t floats);
    // Builds the sorted list and the ranges from the entries (only the
    // drawn ones when drawnOnly).
    void sortEntries(bool drawnOnly);

    uint32_t mCapacity;
    std::vector<cUnit*> mEntries;
    std::vector<cUnit*> mSorted;
    // Sort scratch, reserved at the capacity so a frame allocates nothing.
    struct SortItem {
        uint32_t mKey;
        uint32_t mIndex;
        uint32_t mCategory;
        cUnit* mpUnit;
    };
    std::vector<SortItem> mSortItems;
    Range mRanges[kCategoryCount];
    uint32_t mUnitNum = 0;
    uint32_t mUnitEntryNum = 0;
    bool mUseBVH = true;
    cDynamicBVHCollision* mpLightTree;
    cDynamicBVHCollision* mpWindTree;
    nDraw::Texture* mpJointTextures[3] = {};
    uint32_t mJointRole[3] = {0, 1, 2};
    uint32_t mJointRowWords[kJointRows] = {};
    uint32_t mJointRowWritten[kJointRows] = {};
    uint8_t* mpJointMapped = nullptr;
    uint32_t mJointPitch = 0;
    // The used rows of the last frame, kept for binding as constant data:
    // the previous texture is no longer mapped.
    std::vector<float> mPreviousJointRows;
    bool mbHasPreviousJointRows = false;
    // Configuration items ("GRAPHICS"), each the index of its text.
    int32_t mTextureDetail = 0;
    int32_t mTextureMipLimit = 1;
    bool mUseApproximateLighting = false;
    rTexture* mpTestTexture = nullptr;
    std::vector<TextureInfo> mTextureInfos;
    nDraw::Texture* mpSystemTextures[kSystemTextureCount] = {};
    // The resources behind the font, default cube, compare and detail font.
    rTexture* mpSystemResources[4] = {};
    nDraw::VertexBuffer* mpMeshes[kMeshCount] = {};
    uint32_t mMeshVertexNum[kMeshCount] = {};
    uint32_t mMeshStride[kMeshCount] = {};
};
