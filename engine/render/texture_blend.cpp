#include "engine/render/texture_blend.h"

#include <algorithm>

#include "engine/core/property/property_list.h"
#include "engine/render/draw.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"

KX_DTI_DEFINE(uTextureBlend, cUnit, 0, 0)

namespace {

// The package objects the blend uses, plain and cube.
struct BlendObjects {
    const char* technique;
    const char* sources[2];
};
constexpr BlendObjects kPlain = {"TTextureBlend", {"TexBlendSource0", "TexBlendSource1"}};
constexpr BlendObjects kCube = {"TTextureBlendCube", {"TexBlendCubeSource0", "TexBlendCubeSource1"}};
constexpr const char* kFactorBlock = "CBTextureBlend";
constexpr const char* kLevelBlock = "CBTextureBlendLevel";
constexpr const char* kVertexLayout = "VertexTextureBlend";
constexpr uint32_t kBlockFloats = 4;

// Cube directions per face, corners in quad order.
constexpr float kDirections[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}, {-1, -1, 1}},
    {{-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}, {1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
};
constexpr float kCorners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};

// A new constant block for the package object code with value in its
// first word; nothing when the package has no such object (code 0).
void setFirstWord(cDraw* list, uint32_t code, float value)
{
    if (!code)
        return;
    float* block = list->newConstantBlock(code, kBlockFloats);
    if (!block)
        return;
    block[0] = value;
    list->setParam(code, reinterpret_cast<uintptr_t>(block), code);
}

} // namespace

uTextureBlend::uTextureBlend()
{
    // Drawn in the lists with pass flag bit 0.
    mDrawMode = 1;
}

uTextureBlend::~uTextureBlend()
{
    hold(mpDestTex, nullptr);
    hold(mpSrcTex0, nullptr);
    hold(mpSrcTex1, nullptr);
}

void uTextureBlend::hold(rTexture*& slot, rTexture* texture)
{
    if (texture)
        texture->addRef();
    if (slot)
        slot->release();
    slot = texture;
}

template <rTexture* uTextureBlend::*Member>
KxObject* uTextureBlend::getTextureObject() const
{
    return this->*Member;
}

template <rTexture* uTextureBlend::*Member>
void uTextureBlend::setTextureObject(KxObject* object)
{
    hold(this->*Member, rTexture::fromObject(object));
}

template <rTexture* uTextureBlend::*Member>
void uTextureBlend::addTextureProperty(KxPropertyList* list, const char* name)
{
    using P = KxProperty;
    list->addProperty(
        KxProperty(this, name, "resource", P::getter<P::TYPE_CLASSREF, &uTextureBlend::getTextureObject<Member>>(),
                   P::setter<P::TYPE_CLASSREF, &uTextureBlend::setTextureObject<Member>>(), 0, nullptr, nullptr));
}

void uTextureBlend::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mBlendMode", mBlendMode));
    list->addProperty(P::member<P::TYPE_F32>(this, "mBlendFactor", mBlendFactor));
    addTextureProperty<&uTextureBlend::mpDestTex>(list, "mpDestTex");
    addTextureProperty<&uTextureBlend::mpSrcTex0>(list, "mpSrcTex0");
    addTextureProperty<&uTextureBlend::mpSrcTex1>(list, "mpSrcTex1");
}

uTextureBlend::BlitVertex uTextureBlend::corner(uint32_t face, uint32_t index)
{
    const float(&c)[4] = kCorners[index & 3];
    const float(&d)[3] = kDirections[face < 6 ? face : 0][index & 3];
    return {c[0], c[1], c[2], c[3], d[0], d[1], d[2]};
}

void uTextureBlend::draw(cDraw* list)
{
    const sShader2* shaders = sShader2::mpInstance;
    if (!mpDestTex || !mpSrcTex0 || !mpSrcTex1 || !shaders)
        return;
    nDraw::Texture* dest = mpDestTex->getTexture();
    nDraw::Texture* sources[2] = {mpSrcTex0->getTexture(), mpSrcTex1->getTexture()};
    if (!dest || !sources[0] || !sources[1])
        return;
    const uint32_t kind = dest->getKind();
    if (kind == nDraw::Texture::KIND_3D || sources[0]->getKind() != kind || sources[1]->getKind() != kind)
        return;
    const bool cube = kind == nDraw::Texture::KIND_CUBE;
    const BlendObjects& objects = cube ? kCube : kPlain;

    list->setScenePass(0);
    list->setPriority(1);
    if (!list->beginBranch(1, "Texture Blend"))
        return;
    list->setScenePass(1);
    list->setPriority(1);
    setFirstWord(list, shaders->findObjectByName(kFactorBlock), mBlendFactor);
    for (uint32_t i = 0; i < 2; ++i)
        if (const uint32_t code = shaders->findObjectByName(objects.sources[i]))
            sScene::bindTexture(list, code, sources[i], code & ~sShader2::kIndexMask);
    list->setSamplerWord(0, shaders->findObjectByName(kVertexLayout));
    // The technique pass carries the blend's fixed render state.
    const uint32_t technique = shaders->findObjectByName(objects.technique);
    const uint32_t levelBlock = shaders->findObjectByName(kLevelBlock);

    const uint32_t faces = cube ? 6 : 1;
    const uint32_t levels = dest->getLevelCount();
    uint32_t width = dest->getWidth(), height = dest->getHeight();
    for (uint32_t level = 0; level < levels; ++level) {
        for (uint32_t face = 0; face < faces; ++face) {
            list->setRenderTarget(dest->getRenderTargetView(face * levels + level), nullptr, 0);
            list->setViewport({0, 0, int32_t(width), int32_t(height)});
            setFirstWord(list, levelBlock, float(level));
            list->setTechniqueId(technique);
            BlitVertex quad[4];
            for (uint32_t i = 0; i < 4; ++i)
                quad[i] = corner(face, i);
            // Without vertex memory this face and level are skipped.
            list->drawStrip(quad, 4, sizeof(BlitVertex));
        }
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    list->endBranch();
}
