#include "engine/gui/gui_obj_polygon.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"

KX_DTI_DEFINE(cGUIObjPolygon, cGUIObj2D, 0, 0)
KX_DTI_DEFINE(cGUIObjTexture, cGUIObjPolygon, 0, 0)

// ---- Polygon ----

cGUIObjPolygon::cGUIObjPolygon()
{
    mFlags |= FLAG_DRAWABLE;
}

cGUIObjPolygon::~cGUIObjPolygon()
{
    releaseSlot(mVertexSlot, false);
}

void cGUIObjPolygon::registerProperties(KxPropertyList* list)
{
    cGUIObj2D::registerProperties(list);
    using P = KxProperty;
    using C = cGUIObjPolygon;
    list->addProperty(P::accessor<P::TYPE_U32, &C::getBlendValue, &C::setBlendValue>(this, "BlendState"));
    list->addProperty(P::accessor<P::TYPE_FLOAT2, &C::getSizeValue, &C::setSizeValue>(this, "Size"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::isReverse, &C::setReverse>(this, "Reverse"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getMaskMode, &C::setMaskMode>(this, "Mask"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getCorner<0>, &C::setCorner<0>>(this, "VertexColorLT"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getCorner<1>, &C::setCorner<1>>(this, "VertexColorRT"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getCorner<2>, &C::setCorner<2>>(this, "VertexColorLB"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getCorner<3>, &C::setCorner<3>>(this, "VertexColorRB"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getCorner<0>, &C::setEdge<0, 1>>(this, "VertexColorUp"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getCorner<2>, &C::setEdge<2, 3>>(this, "VertexColorDown"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getCorner<0>, &C::setEdge<0, 2>>(this, "VertexColorLeft"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getCorner<1>, &C::setEdge<1, 3>>(this, "VertexColorRight"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getColorValue, &C::setColorValue>(this, "VertexColor"));
    list->addProperty(P::accessor<P::TYPE_U8, &C::getAlphaValue, &C::setAlphaValue>(this, "VertexAlpha"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getColorValue, &C::setRGBValue>(this, "VertexRGB"));
}

template <uint32_t A, uint32_t B>
void cGUIObjPolygon::setEdge(uint32_t color)
{
    if (mColor[A] == color && mColor[B] == color)
        return;
    mColor[A] = color;
    mColor[B] = color;
    updateDrawable();
    refreshDrawState();
}

void cGUIObjPolygon::setColor(uint32_t corner, uint32_t color)
{
    if (mColor[corner & 3] == color)
        return;
    mColor[corner & 3] = color;
    updateDrawable();
    refreshDrawState();
}

void cGUIObjPolygon::setColors(uint32_t color)
{
    if (mColor[0] == color)
        return;
    std::fill(std::begin(mColor), std::end(mColor), color);
    updateDrawable();
    refreshDrawState();
}

void cGUIObjPolygon::setAlphas(uint8_t alpha)
{
    bool changed = false;
    for (uint32_t& c : mColor) {
        const uint32_t next = (c & 0xFFFFFF) | uint32_t(alpha) << 24;
        changed |= next != c;
        c = next;
    }
    if (!changed)
        return;
    updateDrawable();
    refreshDrawState();
}

void cGUIObjPolygon::setRGB(uint32_t color)
{
    bool changed = false;
    for (uint32_t& c : mColor) {
        const uint32_t next = (c & 0xFF000000) | (color & 0xFFFFFF);
        changed |= next != c;
        c = next;
    }
    if (changed)
        refreshDrawState();
}

void cGUIObjPolygon::setSize(float width, float height)
{
    if (mSize.x == width && mSize.y == height)
        return;
    mSize = {width, height};
    refreshDrawState();
}

void cGUIObjPolygon::setReverse(bool on)
{
    if (on == isReverse())
        return;
    mState = on ? (mState | REVERSE) : (mState & ~REVERSE);
    refreshDrawState();
}

void cGUIObjPolygon::updateDrawable()
{
    const bool any = std::any_of(std::begin(mColor), std::end(mColor), [](uint32_t c) { return (c >> 24) != 0; });
    if (any == ((mFlags & FLAG_DRAWABLE) != 0))
        return;
    setFlag(FLAG_DRAWABLE, any);
    markDrawListDirty();
}

void cGUIObjPolygon::refreshDrawState()
{
    if (sGUI* gui = sGUI::mpInstance)
        gui->stampRange(&mVertexSlot);
}

void cGUIObjPolygon::releaseSlot(sGUI::Range& slot, bool index)
{
    sGUI* gui = sGUI::mpInstance;
    if (!gui || !slot.isInUse())
        return;
    if (index)
        gui->freeIndexRange(&slot);
    else
        gui->freeVertexRange(&slot);
}

void cGUIObjPolygon::setWorld(nGUI::Draw* context) const
{
    if (mFlags & FLAG_3D)
        context->setWorldMatrix3D(mWorld);
    else
        context->setWorldMatrix(mWorld);
}

void cGUIObjPolygon::writeQuad(nGUI::Vertex* out, const ControlRect& r, float u0, float v0, float u1, float v1) const
{
    nGUI::Vertex v[4] = {{r.left, r.top, 0.0f, mColor[LEFT_TOP], u0, v0},
                         {r.right, r.top, 0.0f, mColor[RIGHT_TOP], u1, v0},
                         {r.left, r.bottom, 0.0f, mColor[LEFT_BOTTOM], u0, v1},
                         {r.right, r.bottom, 0.0f, mColor[RIGHT_BOTTOM], u1, v1}};
    // Reverse turns the winding: each corner keeps its colour.
    if (isReverse()) {
        std::swap(v[0], v[1]);
        std::swap(v[2], v[3]);
    }
    std::copy(std::begin(v), std::end(v), out);
}

void cGUIObjPolygon::drawSlotQuad(nGUI::Draw* context) const
{
    const sGUI* gui = sGUI::mpInstance;
    context->drawBuffers(cDraw::KIND_DRAW, gui->getVertexBuffer(), mVertexSlot.mOffset, nullptr, 4, 0);
}

void cGUIObjPolygon::drawBegin(nGUI::Draw* context)
{
    if (context)
        context->beginMask(getMaskMode());
}

void cGUIObjPolygon::drawEnd(nGUI::Draw* context)
{
    if (context)
        context->endMask(getMaskMode());
}

void cGUIObjPolygon::draw(nGUI::Draw* context)
{
    sGUI* gui = sGUI::mpInstance;
    if (!context)
        return;
    if (gui && (mVertexSlot.isInUse() || gui->allocVertexRange(&mVertexSlot, kQuadBytes))) {
        setWorld(context);
        context->setBlendMode(getBlendMode());
        context->setCullMode(0);
        if (gui->takeRefill(&mVertexSlot) && gui->getVertexData())
            writeQuad(reinterpret_cast<nGUI::Vertex*>(gui->getVertexData() + mVertexSlot.mOffset),
                      getControlRect(mSize.x, mSize.y), 0.0f, 0.0f, 0.0f, 0.0f);
        drawSlotQuad(context);
    }
    context->applyMask(getMaskMode());
}

KxAABB cGUIObjPolygon::getBounds() const
{
    return getRectBounds(getControlRect(mSize.x, mSize.y));
}

bool cGUIObjPolygon::hitTestMargin(float x, float y, float margin) const
{
    return hitTestRect(x, y, getControlRect(mSize.x, mSize.y), margin);
}

bool cGUIObjPolygon::hitTestRay(const KxVector3& origin, const KxVector3& direction, float margin) const
{
    return hitTestRectRay(origin, direction, getControlRect(mSize.x, mSize.y), margin);
}

// ---- Texture ----

cGUIObjTexture::cGUIObjTexture() = default;

cGUIObjTexture::~cGUIObjTexture()
{
    releaseSlot(mIndexSlot, true);
}

void cGUIObjTexture::registerProperties(KxPropertyList* list)
{
    cGUIObjPolygon::registerProperties(list);
    using P = KxProperty;
    using C = cGUIObjTexture;
    list->addProperty(P::accessor<P::TYPE_U32, &C::getSamplerValue, &C::setSamplerValue>(this, "SamplerState"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getTilingValue, &C::setTilingValue>(this, "Tiling"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getTextureValue, &C::setTextureValue>(this, "Texture"));
    list->addProperty(
        P::accessor<P::TYPE_FLOAT4, &C::getTextureRectValue, &C::setTextureRectValue>(this, "mTextureRect"));
}

void cGUIObjTexture::refreshDrawState()
{
    cGUIObjPolygon::refreshDrawState();
    if (sGUI* gui = sGUI::mpInstance)
        gui->stampRange(&mIndexSlot);
}

void cGUIObjTexture::releaseSlots()
{
    releaseSlot(mVertexSlot, false);
    releaseSlot(mIndexSlot, true);
}

void cGUIObjTexture::setSize(float width, float height)
{
    if (mSize.x == width && mSize.y == height)
        return;
    // A tiled texture's slots are sized by its tiles.
    if (getTiling())
        releaseSlots();
    cGUIObjPolygon::setSize(width, height);
}

void cGUIObjTexture::setTextureId(uint32_t id)
{
    if (!mpLayout) {
        mTextureId = 0xFFFFFFFF;
        mpTextureEntry = nullptr;
        return;
    }
    mTextureId = id;
    const rGUI::ResourceEntry* entry = mpLayout->findTexture(id);
    mpTextureEntry = entry && entry->mpResource ? entry : nullptr;
    refreshDrawState();
}

void cGUIObjTexture::setSamplerState(uint32_t state)
{
    if (state == getSamplerState())
        return;
    mSampler = (mSampler & ~SAMPLER_MASK) | (state & SAMPLER_MASK);
    refreshDrawState();
}

void cGUIObjTexture::setTiling(uint32_t mode)
{
    if (mode > 2 || mode == getTiling())
        return;
    if (mode != 0)
        releaseSlots();
    mSampler = (mSampler & ~(3u << TILING_SHIFT)) | mode << TILING_SHIFT;
    refreshDrawState();
}

void cGUIObjTexture::setTextureRect(const KxVector4& rect)
{
    if (rect.x == mTextureRect.x && rect.y == mTextureRect.y && rect.z == mTextureRect.z && rect.w == mTextureRect.w)
        return;
    mTextureRect = rect;
    refreshDrawState();
}

void cGUIObjTexture::draw(nGUI::Draw* context)
{
    if (!context)
        return;
    if (mpTextureEntry && sGUI::mpInstance) {
        setWorld(context);
        context->setBlendMode(getBlendMode());
        context->setSamplerState(getSamplerState(), true);
        context->setCullMode(1);
        if (getTiling() == 0)
            drawPlain(context);
        else
            drawTiled(context);
    }
    context->applyMask(getMaskMode());
}

void cGUIObjTexture::drawPlain(nGUI::Draw* context)
{
    sGUI* gui = sGUI::mpInstance;
    if (!mVertexSlot.isInUse() && !gui->allocVertexRange(&mVertexSlot, kQuadBytes))
        return;
    if (gui->takeRefill(&mVertexSlot) && gui->getVertexData()) {
        float u0 = mTextureRect.x, v0 = mTextureRect.y, u1 = mTextureRect.z, v1 = mTextureRect.w;
        // Linear samplers read half a texel in from each edge.
        if (getSamplerState() <= 1) {
            const float in = 0.5f;
            (u0 <= u1 ? u0 : u1) += in;
            (u0 <= u1 ? u1 : u0) -= in;
            (v0 <= v1 ? v0 : v1) += in;
            (v0 <= v1 ? v1 : v0) -= in;
        }
        writeQuad(reinterpret_cast<nGUI::Vertex*>(gui->getVertexData() + mVertexSlot.mOffset),
                  getControlRect(mSize.x, mSize.y), u0, v0, u1, v1);
    }
    drawSlotQuad(context);
}

bool cGUIObjTexture::calcTiling(Tiling* out) const
{
    float tileW = std::max(std::fabs(mTextureRect.z - mTextureRect.x), 1.0f);
    float tileH = std::max(std::fabs(mTextureRect.w - mTextureRect.y), 1.0f);
    if (getTiling() == 2) {
        const nGUI::ScreenScale screen = mpOwner ? mpOwner->getScreenScale(getResolutionAdjust()) : nGUI::ScreenScale{};
        const float sx = std::sqrt(mWorld.m[0][0] * mWorld.m[0][0] + mWorld.m[0][1] * mWorld.m[0][1] +
                                   mWorld.m[0][2] * mWorld.m[0][2]) /
                         (screen.x != 0.0f ? screen.x : 1.0f);
        const float sy = std::sqrt(mWorld.m[1][0] * mWorld.m[1][0] + mWorld.m[1][1] * mWorld.m[1][1] +
                                   mWorld.m[1][2] * mWorld.m[1][2]) /
                         (screen.y != 0.0f ? screen.y : 1.0f);
        tileW /= std::max(sx, kEpsilon);
        tileH /= std::max(sy, kEpsilon);
    }
    auto count = [](float length, float tile) {
        const double n = double(std::fabs(length)) / double(tile);
        const double whole = std::floor(n);
        return whole + (n - whole > kEpsilon ? 1.0 : 0.0);
    };
    const double columns = count(mSize.x, tileW), rows = count(mSize.y, tileH);
    // Slots are held in 24-bit sizes: the tiles' bytes must fit.
    const double tiles = columns * rows;
    if (tiles < 1.0 || tiles * kQuadBytes > double(sGUI::Range::SIZE_MASK) || tiles * 6 - 2 > 65535.0)
        return false;
    *out = {uint32_t(columns), uint32_t(rows), tileW, tileH};
    return true;
}

void cGUIObjTexture::drawTiled(nGUI::Draw* context)
{
    sGUI* gui = sGUI::mpInstance;
    Tiling tiling;
    if (!calcTiling(&tiling))
        return;
    const uint64_t tiles = uint64_t(tiling.columns) * tiling.rows;
    const uint32_t vertexBytes = uint32_t(tiles * kQuadBytes);
    const uint32_t indexBytes = uint32_t(tiles * 12 - 4);
    if (!mVertexSlot.isInUse() && !gui->allocVertexRange(&mVertexSlot, vertexBytes))
        return;
    if (!mIndexSlot.isInUse() && !gui->allocIndexRange(&mIndexSlot, indexBytes)) {
        releaseSlot(mVertexSlot, false);
        return;
    }
    const bool refillVertices = gui->takeRefill(&mVertexSlot);
    const bool refillIndices = gui->takeRefill(&mIndexSlot);
    if (refillVertices && gui->getVertexData()) {
        const ControlRect r = getControlRect(mSize.x, mSize.y);
        const float dirX = r.right >= r.left ? 1.0f : -1.0f, dirY = r.bottom >= r.top ? 1.0f : -1.0f;
        const float width = std::fabs(r.right - r.left), height = std::fabs(r.bottom - r.top);
        float u0 = mTextureRect.x, v0 = mTextureRect.y, u1 = mTextureRect.z, v1 = mTextureRect.w;
        if (getSamplerState() <= 1) {
            (u0 <= u1 ? u0 : u1) += 0.5f;
            (u0 <= u1 ? u1 : u0) -= 0.5f;
            (v0 <= v1 ? v0 : v1) += 0.5f;
            (v0 <= v1 ? v1 : v0) -= 0.5f;
        }
        auto* out = reinterpret_cast<nGUI::Vertex*>(gui->getVertexData() + mVertexSlot.mOffset);
        for (uint32_t row = 0; row < tiling.rows; ++row) {
            const float y0 = float(row) * tiling.tileHeight;
            const float y1 = std::min(y0 + tiling.tileHeight, height);
            const float fy = (y1 - y0) / tiling.tileHeight;
            for (uint32_t column = 0; column < tiling.columns; ++column) {
                const float x0 = float(column) * tiling.tileWidth;
                const float x1 = std::min(x0 + tiling.tileWidth, width);
                const float fx = (x1 - x0) / tiling.tileWidth;
                const ControlRect tile{r.left + dirX * x0, r.top + dirY * y0, r.left + dirX * x1, r.top + dirY * y1};
                writeQuad(out, tile, u0, v0, u0 + (u1 - u0) * fx, v0 + (v1 - v0) * fy);
                out += 4;
            }
        }
    }
    if (refillIndices && gui->getIndexData())
        nGUI::writeQuadStrip(reinterpret_cast<uint16_t*>(gui->getIndexData() + mIndexSlot.mOffset),
                             mVertexSlot.mOffset / sizeof(nGUI::Vertex), uint32_t(tiles));
    context->drawBuffers(cDraw::KIND_DRAW_INDEXED, gui->getVertexBuffer(), 0, gui->getIndexBuffer(),
                         uint32_t(tiles * 6 - 2), mIndexSlot.mOffset / 2);
}
