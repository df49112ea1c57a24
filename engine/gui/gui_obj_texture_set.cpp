#include "engine/gui/gui_obj_texture_set.h"

#include <algorithm>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/render/draw.h"
#include "engine/render/texture_resource.h"

KX_DTI_DEFINE(cGUIObjTextureSet, cGUIObjTexture, 0, 0)

namespace {

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float readF32(const uint8_t* p)
{
    const uint32_t bits = readU32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

} // namespace

void cGUIObjTextureSet::registerProperties(KxPropertyList* list)
{
    cGUIObjTexture::registerProperties(list);
    // Kept out of layouts: the set's quads come from its extra data.
    for (const char* name : {"ControlPoint", "Size", "Reverse", "mTextureRect", "Tiling"})
        if (KxProperty* p = list->find(name))
            p->mAttr |= 1;
}

void cGUIObjTextureSet::setColors(uint32_t color)
{
    if (mColor[LEFT_TOP] == color)
        return;
    mColor[LEFT_TOP] = color;
    refreshDrawState();
}

void cGUIObjTextureSet::setExtraData(const uint8_t* data, uint32_t bytes)
{
    mRects.clear();
    mFirstVertex = 0;
    if (!mpLayout || !data || bytes < 8)
        return;
    const uint32_t count = readU32(data);
    const uint32_t first = readU32(data + 4);
    const uint64_t strip = count ? uint64_t(count) * 6 - 2 : 0;
    const uint64_t needed = 8 + uint64_t(count) * 16;
    if (count == 0 || needed > bytes ||
        (uint64_t(first) + strip) * sizeof(nGUI::Vertex) > mpLayout->getVertexBlockSize())
        return;
    mRects.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = data + 8 + 16 * uint64_t(i);
        mRects[i] = {readF32(r), readF32(r + 4), readF32(r + 8), readF32(r + 12)};
    }
    mFirstVertex = first;
}

void cGUIObjTextureSet::draw(nGUI::Draw* context)
{
    if (!context)
        return;
    nDraw::VertexBuffer* buffer = mpLayout ? mpLayout->getVertexBuffer() : nullptr;
    if (mpTextureEntry && buffer && !mRects.empty()) {
        setWorld(context);
        context->setCullMode(1);
        const auto* texture = static_cast<const rTexture*>(mpTextureEntry->mpResource);
        context->bindTexture(texture->isKindOf(&rTexture::DTI()) ? texture->getTexture() : nullptr);
        context->setBlendMode(getBlendMode());
        context->setSamplerState(getSamplerState(), true);
        const auto byte = [this](uint32_t i) { return float((mColor[LEFT_TOP] >> (8 * i)) & 0xFF) / 255.0f; };
        context->setColorConstant(KxVector4(byte(0), byte(1), byte(2), byte(3)));
        context->drawBuffers(cDraw::KIND_DRAW, buffer, 0, nullptr, uint32_t(mRects.size() * 6 - 2), mFirstVertex);
    }
    context->applyMask(getMaskMode());
}

KxAABB cGUIObjTextureSet::getBounds() const
{
    if (mRects.empty())
        return {};
    KxAABB box;
    bool first = true;
    for (const ControlRect& r : mRects) {
        const float xs[2] = {r.left, r.right}, ys[2] = {r.top, r.bottom};
        for (float x : xs)
            for (float y : ys) {
                const KxVector3 p = mWorld.transformPoint(KxVector3(x, y, 0.0f));
                box.minpos = first ? p
                                   : KxVector3(std::min(box.minpos.x, p.x), std::min(box.minpos.y, p.y),
                                               std::min(box.minpos.z, p.z));
                box.maxpos = first ? p
                                   : KxVector3(std::max(box.maxpos.x, p.x), std::max(box.maxpos.y, p.y),
                                               std::max(box.maxpos.z, p.z));
                first = false;
            }
    }
    return box;
}

bool cGUIObjTextureSet::hitTest(float x, float y)
{
    return std::any_of(mRects.begin(), mRects.end(), [&](const ControlRect& r) { return hitTestRect(x, y, r, 1.0f); });
}
