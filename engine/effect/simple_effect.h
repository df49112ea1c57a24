#pragma once
#include <cstdint>

#include "engine/effect/base_effect.h"
#include "engine/effect/effect_list.h"

class cDraw;
class cPrim;
class rVertices;

// uSimpleEffect: the cheap effect unit. It plays one element (a billboard,
// a polygon or a size billboard) of an effect list as a fixed set of
// particles, one at each vertex of a vertices resource; each particle takes
// its random look once and then only runs its texture animation. Every
// frame the whole set is drawn straight into the primitive system, one quad
// per particle, by the draw routine chosen for the element. Created through
// its type record or the effect system's factory and owned by the unit
// system; move and draw run in their passes, draw on the worker of its list.
class uSimpleEffect : public uBaseEffect {
    KX_DTI_DECLARE(uSimpleEffect)

public:
    // Element kinds it plays.
    static constexpr uint8_t KIND_BILLBOARD = 0;
    static constexpr uint8_t KIND_POLYGON = 2;
    static constexpr uint8_t KIND_SIZE_BILLBOARD = 20;
    static constexpr uint8_t KIND_NONE = 27;
    // Effect flag bits the unit reads (the base's in uBaseEffect).
    static constexpr uint32_t EF_EVENT = 1u << 3;
    static constexpr uint32_t EF_TIMER_CONTROL = 1u << 6;
    static constexpr uint32_t EF_TEXTURE_OMIT = 1u << 7;
    static constexpr uint32_t EF_VB_INVALID = 1u << 8;
    static constexpr uint32_t EF_NO_FOG = 1u << 9;
    static constexpr uint32_t EF_SETUP_FAILED = 1u << 26;
    // Unit flag bits.
    static constexpr uint8_t UF_REINIT = 1u << 4;
    static constexpr uint8_t UF_OFS_INVALID = 1u << 5;

    // One particle at one vertex.
    struct Particle {
        // The vertex relative to the unit's position, w 0.
        KxVector4 mPos;
        Particle* mpPrev = nullptr;
        Particle* mpNext = nullptr;
        uint16_t mValue = 0;
        uint8_t mExtra = 0;
        // Bit 0 live.
        uint8_t mFlags = 0;
        uint16_t mAnimFlags = 0;
        uint16_t mAnimNo = 0;
        uint16_t mFrameCount = 0;
        uint16_t mLastFrame = 0;
        float mFrame = 0.0f;
        float mFrameStep = 0.0f;
        // Texture number in bits 5-15, flip-U, flip-V and swap in 26-28.
        uint32_t mState = 0;
        uint32_t mDrawFlags = 0;
        float mDisplayFrame = 0.0f;
        uint32_t mColour = 0;
        // Polygon: angles x and y; size billboard: pivot x and y.
        float mPair[2] = {};
        // Billboards: rotation; polygon: angle z.
        float mAngle = 0.0f;
        // Billboard: size; polygon and size billboard: width.
        float mSize = 0.0f;
        // Billboard: the vertex scalar; polygon and size billboard: height.
        float mThird = 0.0f;
    };
    static constexpr uint32_t kParticleSize = sizeof(Particle);

    // A frame of a texture animation: its rectangle in texels and the same
    // rectangle in normalised coordinates.
    struct Frame {
        uint16_t x = 0, y = 0, w = 0, h = 0;
        float uLeft = 0.0f, vTop = 0.0f, uRight = 0.0f, vBottom = 0.0f;
    };
    // One corner of a polygon quad.
    struct Corner {
        KxVector4 pos;
        uint32_t colour = 0;
        uint16_t value = 0;
        float u = 0.0f, v = 0.0f;
    };

    uSimpleEffect();
    ~uSimpleEffect() override;

    void registerProperties(KxPropertyList* list) override;
    void move() override;
    void draw(cDraw* list) override;
    // The base's translation, and every particle with it.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;
    // A new list: the element cleared, then set up when there is a list;
    // the particles initialised again at the next move.
    void setResource(cResource* resource) override;
    // A simple effect neither restarts nor drops its list.
    void restart() override {}
    void clear() override {}
    // One particle's animation step.
    virtual void stepParticle(Particle& p);

    // The element number; past the last it wraps to the last from 0 and to
    // 0 from any other.
    void setListNo(uint32_t n);
    void setOfsInvalidMode(bool on);
    // Replaces the particles by one at each vertex of v (a counted
    // reference); creation stops at the first failed allocation.
    void setVertices(rVertices* v);
    // Reads the element: false (set-up failure flag) for no or an empty
    // list, an element past it or a kind it cannot play.
    bool setUp();
    void selectDrawVariant();
    // Null when allocation fails.
    Particle* createParticle();
    void initParticle(Particle& p);
    void initAllParticles();
    void deleteAllParticles();
    void updateAllParticles();

    // ---- Drawing (one quad per visible particle) ----
    void drawBillboards(cDraw* list, cPrim* prim);
    void drawPivotBillboards(cDraw* list, cPrim* prim);
    void drawSizeBillboards(cDraw* list, cPrim* prim);
    void drawPivotSizeBillboards(cDraw* list, cPrim* prim);
    void drawFadedBillboards(cDraw* list, cPrim* prim);
    void drawFadedPivotBillboards(cDraw* list, cPrim* prim);
    void drawFadedSizeBillboards(cDraw* list, cPrim* prim);
    void drawFadedPivotSizeBillboards(cDraw* list, cPrim* prim);
    void drawWorldPolygons(cDraw* list, cPrim* prim);
    void drawFacingPolygons(cDraw* list, cPrim* prim);
    void drawFadedWorldPolygons(cDraw* list, cPrim* prim);
    void drawFadedFacingPolygons(cDraw* list, cPrim* prim);
    // The quad of a polygon particle placed by m (translation row the
    // particle's position), with the frame's texture rectangle or the whole
    // texture.
    void buildPolygonVertices(Corner (&out)[4], const Particle& p, const Frame* frame, const KxMatrix44& m) const;
    // The particle's current frame; false without the animation or for an
    // animation or frame outside its data.
    bool getFrame(const Particle& p, Frame& out) const;

    const Particle* getParticles() const { return mpParticles; }
    uint32_t getParticleNum() const { return mParticleNum; }
    uint32_t getParticleCreateNum() const { return mParticleCreateNum; }
    uint32_t getParticleBuffSize() const { return mParticleBuffSize; }
    uint32_t getListNo() const { return mListNo; }
    uint8_t getKind() const { return mKind; }
    uint8_t getPass() const { return mPass; }
    uint8_t getDrawVariant() const { return mDrawVariant; }
    uint32_t getDrawFlags() const { return mDrawFlags; }
    uint32_t getBodyWord8() const { return mBodyWord8; }
    float getParticleRate() const { return mParticleRate; }
    bool isElementReady() const { return (mModes & MODE_GENERATORS) != 0; }
    bool isReinitPending() const { return (mUnitFlags & UF_REINIT) != 0; }
    int32_t getRandomCursor() const { return mRandom; }

private:
    // Body fields by offset (0 past the list data).
    uint32_t bodyU8(uint32_t at) const;
    uint32_t bodyU16(uint32_t at) const;
    uint32_t bodyU32(uint32_t at) const;
    float bodyF32(uint32_t at) const;
    // base (f32 at baseAt) + r x range (the f32 after it), one draw.
    float drawBodyRange(uint32_t baseAt);
    // The particles' base: the position, plus the joint definition's
    // offset unless OfsInvalidMode.
    KxVector3 basePosition() const;
    // The particle's alpha after culling and the distance fade (0: skip).
    struct FadeRecord;
    bool readFade(FadeRecord& out) const;
    uint32_t visibleAlpha(const Particle& p, const KxVector3& at, const KxVector3& camera,
                          const FadeRecord* fade) const;
    void drawBillboardVariant(cDraw* list, cPrim* prim, bool pivot, bool sized, bool faded);
    void drawPolygonVariant(cDraw* list, cPrim* prim, bool facing, bool faded);
    // Writes and records one quad; false when the vertex memory ran out.
    static bool recordQuad(cPrim* prim, const uint8_t (&vertices)[128], uint32_t header, uint32_t flags, int32_t key);

    // Property accessors.
    template <uint32_t Bit>
    bool getFlagBit() const
    {
        return (mEffectFlags & Bit) != 0;
    }
    template <uint32_t Bit>
    void setFlagBit(bool on)
    {
        setEffectFlag(Bit, on);
    }
    bool getSleepValue() const { return getSleepMode(); }
    void setSleepValue(bool on) { setSleepMode(on); }
    bool getOfsInvalidMode() const { return (mUnitFlags & UF_OFS_INVALID) != 0; }
    float getDeltaTimeCoefValue() const { return mDeltaTimeCoef; }
    void setDeltaTimeCoefValue(float coef) { mDeltaTimeCoef = coef; }
    uint32_t getTimerValue() const { return mTimer; }
    void setTimerValue(uint32_t timer);
    uint32_t getLoopFrameValue() const { return mLoopFrame; }
    void setLoopFrameValue(uint32_t frames);
    uint32_t getKillNoValue() const { return mKillNo; }
    void setKillNoValue(uint32_t n) { mKillNo = uint16_t(n); }
    uint32_t getCullingGroupValue() const { return getCullingGroup(); }
    void setCullingGroupValue(uint32_t group) { setMode(MODE_CULLING_GROUP_SHIFT, group); }
    KxObject* getListObject() const { return mpResource; }
    void setListObject(KxObject* object);
    uint32_t getListNoValue() const { return mListNo; }
    void setListNoValue(uint32_t n) { setListNo(n); }
    KxObject* getVerticesObject() const;
    void setVerticesObject(KxObject* object);

    Particle* mpParticles = nullptr;
    uint32_t mParticleNum = 0;
    uint32_t mParticleCreateNum = 0;
    rVertices* mpVertices = nullptr;
    const rEffectList::SideResources* mpSide = nullptr;
    // Offsets of the element's records in the list data; 0 = none.
    uint32_t mCommonOffset = 0;
    uint32_t mBodyOffset = 0;
    uint32_t mJointDefOffset = 0;
    uint16_t mListNo = 0;
    uint8_t mKind = KIND_NONE;
    uint8_t mPass = 17;
    uint8_t mDrawVariant = 0;
    uint8_t mUnitFlags = 0;
    float mParticleRate = 1.0f;
    uint32_t mDrawFlags = 0;
    uint32_t mParticleBuffSize = 0;
    uint32_t mBodyWord8 = 0;
    int32_t mRandom = 0;
};

// True when the position's depth under the camera of prim's command list
// lies outside the clip range [0, 1] (w increased by 5e-7); false without a
// camera.
bool isOutsideViewDepth(const cPrim* prim, const KxVector3& position);
