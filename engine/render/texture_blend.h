#pragma once
#include <cstdint>

#include "engine/framework/unit.h"

class cDraw;
class rTexture;

// Renders a blend of two source textures into a destination texture, every
// mip level and every cube face, each time it is drawn; changing the factor
// animates the blend. The blend itself is the package's "TTextureBlend"
// technique ("TTextureBlendCube" for cube textures). Main thread.
class uTextureBlend : public cUnit {
    KX_DTI_DECLARE(uTextureBlend)

public:
    // The quad's vertex: clip-space position, texture coordinate and the
    // cube direction of the corner for the face drawn.
    struct BlitVertex {
        float x, y;
        float u, v;
        float dx, dy, dz;
    };
    static_assert(sizeof(BlitVertex) == 28);

    uTextureBlend();
    ~uTextureBlend() override;

    void registerProperties(KxPropertyList* list) override;
    void draw(cDraw* list) override;

    // Each holds its own reference.
    void setDestTexture(rTexture* texture) { hold(mpDestTex, texture); }
    void setSourceTexture(uint32_t index, rTexture* texture) { hold(index ? mpSrcTex1 : mpSrcTex0, texture); }
    rTexture* getDestTexture() const { return mpDestTex; }
    rTexture* getSourceTexture(uint32_t index) const { return index ? mpSrcTex1 : mpSrcTex0; }

    uint32_t mBlendMode = 0;
    float mBlendFactor = 0.5f;

    // Face f's corners in quad order (top left, top right, bottom left,
    // bottom right); faces above 5 get face 0's.
    static BlitVertex corner(uint32_t face, uint32_t index);

private:
    static void hold(rTexture*& slot, rTexture* texture);
    template <rTexture* uTextureBlend::*Member>
    KxObject* getTextureObject() const;
    template <rTexture* uTextureBlend::*Member>
    void setTextureObject(KxObject* object);
    // Registers Member as a "resource" property holding its own reference.
    template <rTexture* uTextureBlend::*Member>
    void addTextureProperty(KxPropertyList* list, const char* name);

    rTexture* mpDestTex = nullptr;
    rTexture* mpSrcTex0 = nullptr;
    rTexture* mpSrcTex1 = nullptr;
};
