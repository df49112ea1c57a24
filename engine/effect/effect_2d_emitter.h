#pragma once
#include <cstdint>

#include "engine/effect/effect_2d.h"
#include "engine/render/model_2d.h"
#include "engine/render/prim.h"

// The 2D emitter logic that the 2D effect unit and its drawers call: set-up
// of an emitter from its list entry, the per-frame anchor, stepping, finish
// and reset, and the interpolation helpers of the drawers. Emission and
// motion are not built yet: an emitter emits nothing by itself, and its
// particles come from the scripted seam below.

// The first fields of every particle record; the kind's fields follow at
// kParticle2DBody, its blocks at the emitter's offsets.
struct Particle2D {
    enum Flag : uint32_t {
        FLAG_ALIVE = 1u << 16,
        FLAG_SLOT_CURRENT = 1u << 17, // which slot is the current one
        FLAG_SLOT_PREVIOUS = 1u << 18,
    };

    Particle2D* mpPrev = nullptr;
    Particle2D* mpNext = nullptr;
    uint16_t mIndex = 0;
    uint16_t mAnimNo = 0;
    uint32_t mFlags = 0;
    float mPos[2][2] = {};
    uint32_t mColour[2] = {};
    int32_t mBlend[2] = {};
    // Two material words per draw pass.
    uint32_t mMaterial[uEffect2D::kPassMax][2] = {};
    float mVelocity[2] = {};
    // Frames left; 0 lives until the emitter is reset.
    uint16_t mLife = 0;

    uint32_t current() const { return (mFlags & FLAG_SLOT_CURRENT) ? 1 : 0; }
    uint32_t previous() const { return (mFlags & FLAG_SLOT_PREVIOUS) ? 1 : 0; }
};

// Kinds 0-2: size, angle and pattern.
struct Sprite2DPart {
    float mScaleX[2] = {1.0f, 1.0f};
    float mScaleY[2] = {1.0f, 1.0f};
    float mAngle[2] = {};
    uint16_t mPattern[2] = {};
    uint16_t mPatternLast = 0;
};

// Kind 4: the model's turn and size, and what its drawing is handed.
struct Model2DPart {
    float mRotation[2][4] = {};
    float mScale[2][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    uint32_t mModelWord = 0;
    uint32_t mModelParam = 0;
};

constexpr uint32_t kParticle2DBody = (sizeof(Particle2D) + 15) & ~15u;
static_assert(kParticle2DBody + sizeof(Model2DPart) <= 224, "kind 4 record");
static_assert(kParticle2DBody + sizeof(Sprite2DPart) <= 160, "kinds 0-2 records");
static_assert(kParticle2DBody <= 128, "kind 3 record");

Sprite2DPart* spritePart(Particle2D* p);
const Sprite2DPart* spritePart(const Particle2D* p);
Model2DPart* modelPart(Particle2D* p);
const Model2DPart* modelPart(const Particle2D* p);

// False for an entry whose side resources are unusable or that lacks its
// element header or kind record; otherwise stores the entry's codes and
// records, lays the particle blocks out, copies the draw flags, raises the
// unit's draw work size and starts emitting.
bool setupEmitter2D(uEffect2D::Emitter* emitter, uint32_t entry, uint32_t no);
// The world anchor (world mode) and the screen origin of this frame.
void beginFrame2D(uEffect2D::Emitter* emitter);
// One frame of every live particle; true while the emitter emits or has
// live particles.
bool stepEmitter2D(uEffect2D::Emitter* emitter);
void finishEmitter2D(uEffect2D::Emitter* emitter);
// Every live particle back to the free tail, in live order.
void freeLiveParticles2D(uEffect2D::Emitter* emitter);
void resetEmitter2D(uEffect2D::Emitter* emitter);

// The two colour slots blended byte by byte: previous + ((current -
// previous) * weight >> 8).
uint32_t lerpColour2D(const Particle2D* p, uint32_t weight);
// previous + (current - previous) * fraction.
void lerpPosition2D(const Particle2D* p, float fraction, float out[2]);
// An offset block of two pairs (by slot) blended by fraction, each
// component wrapped into [0, 1).
void lerpOffset2D(const float block[2][2], uint32_t currentSlot, float fraction, float out[2]);

// The view of a model drawn into a screen rectangle: eye (0, 0, -500), up
// +y, looking at the origin, near 1, far 1000, 45 degrees; no transform.
void initModelView2D(Model2DView& out);
// The model's transform in the view: scaled by scale's x, y and z, then
// turned by the three angles of rotation (radians) in the rotation order
// (0-5; others leave it unturned).
void buildModelTransform2D(Model2DView& out, const KxVector4& scale, const KxVector4& rotation, uint32_t order);

// The pattern a particle shows: its two pattern slots blended by fraction,
// from 0 up to the part's last index.
uint32_t choosePattern2D(const Sprite2DPart* part, uint32_t previous, uint32_t current, float fraction);

// The points a line drawn from pointWord has: n, with m points between
// each two, and a closed line's closing segment back to its first point.
uint32_t linePointCount2D(uint32_t pointWord, bool closed);
// The local points of a line particle (kinds 1-3) from its kind-extra
// block: the pointWord's count n of (x, y) pairs, with m points put evenly
// between each two when m is not 0, and for a closed line the closing
// segment and the first point again; the number written
// (linePointCount2D), 0 without points.
uint32_t buildPoints2D(const uEffect2D::Emitter* emitter, const Particle2D* p, uint32_t pointWord, bool closed,
                       float (*out)[2]);

// Point records of a line (64 bytes each): depth at 8, the colour with its
// alpha times strength >> 8 at 12, the blend value at 20 and each kind's
// extras; false, writing nothing, when that alpha is 0. Strips take u
// along the line (0 to 1) and v 0 at 24 and 28, ribbons the width at 16;
// the gradient of a coloured strip is the one colour.
bool fillStrip2D(uint8_t* records, uint32_t count, float depth, uint32_t colour, uint32_t strength, int32_t blend);
bool fillRibbon2D(uint8_t* records, uint32_t count, float depth, uint32_t colour, uint32_t strength, int32_t blend,
                  float width);
bool fillGradient2D(uint8_t* records, uint32_t count, float depth, uint32_t colour, uint32_t strength, int32_t blend);
// The local point i of a line particle's kind-extra block, for writers of
// the block.
float* linePoint2D(const uEffect2D::Emitter* emitter, Particle2D* p, uint32_t pointWord, uint32_t i);

// The test seam: one particle taken from the free list and appended to the
// live list, both slots of every quantity set from the script.
struct ScriptedParticle2D {
    float pos[2] = {};
    float previousPos[2] = {};
    float velocity[2] = {};
    uint32_t colour = 0xFFFFFFFF;
    uint32_t previousColour = 0xFFFFFFFF;
    int32_t blend = 0;
    uint16_t life = 0;
    uint16_t animNo = 0;
    uint32_t material[uEffect2D::kPassMax][2] = {};
};
// Null when the pool has no free record.
Particle2D* emitScripted2D(uEffect2D::Emitter* emitter, const ScriptedParticle2D& script);
