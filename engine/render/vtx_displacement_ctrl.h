#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/math/hermite_curve.h"

class cDraw;
class rRenderTargetTexture;
namespace nDraw {
class Texture;
}

// Turns two Hermite curves into a lookup texture for vertex-displacing
// materials: each draw samples the curves into a float staging texture
// (one per frame parity) and opens the "Tattoo" pass that copies it into
// the render-target texture. Main thread.
class uVtxDisplacementCtrl : public cUnit {
    KX_DTI_DECLARE(uVtxDisplacementCtrl)

public:
    static constexpr uint32_t kStagingFlags = 0x10;
    static constexpr uint32_t kLockDiscard = 3;
    // The row mCurve2 goes to, in a staging texture of kCurve2Height rows.
    static constexpr uint32_t kCurve2Height = 4;
    static constexpr uint32_t kCurve2Row = 3;
    // The copy pass: the draw-state slot set to its default, the
    // technique and the texture slot with its id base.
    static constexpr uint32_t kDefaultSlot = 0x407;
    static constexpr uint32_t kTechnique = 0xA583BB41;
    static constexpr uint32_t kTextureSlot = 0x327;
    static constexpr uint32_t kTextureIdBase = 0x0AF34000;

    uVtxDisplacementCtrl();
    ~uVtxDisplacementCtrl() override;

    void registerProperties(KxPropertyList* list) override;
    void draw(cDraw* list) override;

    // Releases the held target and both staging textures, then holds
    // target and makes staging textures of its size and format.
    void setRTTexture(rRenderTargetTexture* target);
    rRenderTargetTexture* getRTTexture() const { return mpRTTexture; }
    nDraw::Texture* getStaging(uint32_t parity) const { return mpStaging[parity & 1]; }

    KxHermiteCurve mCurve;
    KxHermiteCurve mCurve2;

private:
    void releaseStaging();
    // Writes curve's samples into row of the locked texels; nothing for a
    // format narrower than one float per texel or stored in blocks.
    static void sampleRow(const KxHermiteCurve& curve, uint8_t* row, uint32_t width, uint32_t format);
    KxObject* getRTTextureObject() const;
    void setRTTextureObject(KxObject* object);

    rRenderTargetTexture* mpRTTexture = nullptr;
    nDraw::Texture* mpStaging[2] = {};
};
