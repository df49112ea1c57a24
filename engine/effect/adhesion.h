#pragma once
#include <cstdint>
#include <memory>

#include "engine/framework/unit.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class cDraw;

// uAdhesion: a unit holding a pool of projected decals drawn stuck to the
// surfaces they were projected on. A decal is a projector from world space
// onto its square [-1, 1]^2 with its textures, colour and draw states; each
// surface triangle it covers is clipped to the square and cut into a fan of
// fragments, and every frame each fragment is one textured triangle. The
// owners fill the pools (on the thread that updates them) before the draw
// of the same frame reads them; the unit takes no lock.
class uAdhesion : public cUnit {
    KX_DTI_DECLARE(uAdhesion)

public:
    // Decal flag bits: 0-3 mode, 4 extra colour, 5 tangent sign, 6 negate
    // the tangent.
    static constexpr uint8_t DECAL_EXTRA_COLOUR = 1u << 4;
    static constexpr uint8_t DECAL_TANGENT_SIGN = 1u << 5;
    static constexpr uint8_t DECAL_TANGENT_NEGATE = 1u << 6;
    static constexpr uint32_t kDrawPass = 15;
    static constexpr uint32_t kVertexSize = 32;

    struct Decal {
        // World (row vector, w 1) to texture space.
        KxMatrix44 mProjector;
        KxVector4 mFacing;
        KxVector4 mReference;
        const void* mpTexture[3] = {};
        uint32_t mColour = 0xFFFFFFFF;
        float mUVRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        float mParamA = 0.0f;
        int32_t mParamB = 16;
        float mBlock[3] = {0.0f, 0.0f, 5.0f};
        uint32_t mLightMask = 0xFFFFFFFF;
        // Static-collision object and part; -1: world space.
        int32_t mAttachObject = -1;
        int32_t mAttachPart = -1;
        uint8_t mFlags = 1;
        uint8_t mByteParam = 0;
        uint16_t mWordParam = 256;
        int32_t mIntParam = 0;
        uint32_t mRenderState = 32;
        uint32_t mRenderState2 = 128;
        float mExtraColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    };
    struct Fragment {
        Fragment* mpPrev = nullptr;
        Fragment* mpNext = nullptr;
        Decal* mpDecal = nullptr;
        KxVector4 mVertex[3];
        KxVector3 mNormal;
        KxVector3 mTangent;
    };

    uAdhesion();
    ~uAdhesion() override;
    void registerProperties(KxPropertyList* list) override;
    // The live fragments at full alpha.
    void draw(cDraw* list) override;

    // ---- Pools ----
    // Frees both pools, then makes decals and fragments records, every one
    // free; false (both pools freed) when an allocation fails.
    bool allocPools(uint32_t decals, uint32_t fragments);
    void freePools();
    // Every record free again, no fragment live.
    void resetPools();
    // The top free decal with its defaults; -1 when none is free.
    int32_t allocDecal();
    // A free fragment of decal placed in the live list after the fragments
    // of the same first texture and decal; -1 when none is free.
    int32_t allocFragment(int32_t decal);
    // Clips the triangle to the decal's square (projected by matrix), cuts
    // the polygon into a fan lifted by normal x lift; false (nothing added)
    // when fewer fragments are free than the polygon has points.
    bool addTriangle(int32_t decal, const KxMatrix44& matrix, const KxVector3& c0, const KxVector3& c1,
                     const KxVector3& c2, const KxVector3& normal, float lift);

    // ---- Decal settings (numbers outside the pool are ignored) ----
    void setProjector(int32_t decal, const KxMatrix44& matrix, const KxVector3& direction);
    void setTextures(int32_t decal, const void* first, const void* second, const void* third);
    void setTangentFlags(int32_t decal, uint32_t a, uint32_t b);
    // Mode above 3 is stored as 3; b truncated toward zero.
    void setParams(int32_t decal, float a, uint32_t mode, float b, float x, float y, float z);
    void setColor(int32_t decal, uint32_t colour);
    void setUVRect(int32_t decal, float uMin, float vMin, float uMax, float vMax);
    void setRenderStates(int32_t decal, uint32_t state, uint32_t state2);
    void setWordParam(int32_t decal, uint16_t value);
    void setByteParam(int32_t decal, uint8_t value);
    void setIntParam(int32_t decal, int32_t value);
    void setLightGroup(uint32_t group) { mLightGroup = group; }

    // Records every live fragment with alpha (0-256) into list.
    void drawFragments(cDraw* list, uint32_t alpha);

    // X folded about the hinge line where the plane through X across d
    // meets the plane (n, dist) onto that plane; X itself when d is (anti)
    // parallel to n. w 0.
    static KxVector4 foldOntoPlane(const KxVector4& plane, const KxVector3& d, const KxVector3& x);

    Decal* getDecal(int32_t decal) const;
    Fragment* getFragment(int32_t fragment) const;
    const Fragment* getLiveFragments() const { return mpLive; }
    uint32_t getDecalCapacity() const { return mDecalCapacity; }
    uint32_t getFragmentCapacity() const { return mFragmentCapacity; }
    uint32_t getFreeFragmentNum() const { return uint32_t(mpFreeFragmentTop - mpFreeFragments.get()); }
    uint32_t getLightGroup() const { return mLightGroup; }

    // When on, the draw passes the colour block: three parameters, then
    // three luminance weights.
    bool mbColourBlock = false;
    float mColourBlock[6] = {0.0f, 0.0f, 1.0f, 0.2126f, 0.7152f, 0.0722f};

private:
    std::unique_ptr<Decal[]> mpDecals;
    std::unique_ptr<Decal*[]> mpFreeDecals;
    Decal** mpFreeDecalTop = nullptr;
    std::unique_ptr<Fragment[]> mpFragments;
    std::unique_ptr<Fragment*[]> mpFreeFragments;
    Fragment** mpFreeFragmentTop = nullptr;
    Fragment* mpLive = nullptr;
    uint32_t mDecalCapacity = 0;
    uint32_t mFragmentCapacity = 0;
    uint32_t mLightGroup = 3;
};
