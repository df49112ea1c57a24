#include "engine/render/prim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/render/draw.h"

KX_DTI_DEFINE(cPrim, cPrimObj, 0, 0)
KX_DTI_DEFINE(cBlendState, KxObject, 0, 0)

cPrim::cPrim()
{
    reset();
}

void cPrim::registerProperties(KxPropertyList* list)
{
    mTagList.registerProperties(list);
    mBuffer.registerProperties(list);
}

void cPrim::reset()
{
    mBuffer.clear();
    std::fill(std::begin(mParam), std::end(mParam), nullptr);
    mpParamBlock = nullptr;
    mbParamDirty = false;
    mTexHandleBlock.clear();
    mTexHandle = 0;
    mTexRecord = PrimTexSet();
    mLayerNum = 0;
    // A model bound last frame may be gone.
    mpModel = nullptr;
    mModelPart = -1;
}

uint32_t cPrim::pushLayer(uint8_t value)
{
    if (mLayerNum >= kLayerLimit)
        return cPrimTagList::kStackFull;
    const uint32_t result = mTagList.pushGroup();
    if (result != 0)
        return result;
    mLayer[mLayerNum++] = {value, 0, nullptr};
    return 0;
}

uint32_t cPrim::popLayer()
{
    if (mLayerNum == 0)
        return cPrimTagList::kStackEmpty;
    mTagList.popGroup();
    --mLayerNum;
    return 0;
}

void cPrim::begin(cDraw* list)
{
    if (mLayerNum == 0 || !list)
        return;
    mLayer[mLayerNum - 1].mpDraw = list;
    mBeginWord = 0;
    const KxMatrix44& v = *list->getViewMatrix();
    mDepthPlane = {-v.m[0][2], -v.m[1][2], -v.m[2][2], -v.m[3][2]};
    mMatrix = v;
}

int32_t cPrim::calcSortKey(const KxVector3& p) const
{
    if (mPass == kDepthPassA || mPass == kDepthPassB) {
        const cDraw* list = getDraw();
        if (!list)
            return 0;
        const KxMatrix44& v = *list->getViewMatrix();
        const float depth = -(p.x * v.m[0][2] + p.y * v.m[1][2] + p.z * v.m[2][2] + v.m[3][2]);
        // Clamped before truncation, so no depth overflows the integer.
        return int32_t(std::clamp(std::isnan(depth) ? 0.0f : depth, 0.0f, float(kMaxViewDepth)));
    }
    const KxVector4& d = mDepthPlane;
    const float distance = p.x * d.x + p.y * d.y + p.z * d.z + d.w;
    const float limited = std::clamp(std::isnan(distance) ? 0.0f : distance, float(std::numeric_limits<int32_t>::min()),
                                     float(kMaxPlaneDepth));
    return int32_t(limited);
}

void cPrim::sortTags(PrimTagKey* scratch)
{
    sortKeys(getTagList().getTopKeys(), getTagList().getTopNum(), scratch);
}

void cPrim::sortKeys(PrimTagKey* keys, uint32_t n, PrimTagKey* scratch)
{
    // Bottom-up merges between the keys and the scratch, in turn.
    PrimTagKey* from = keys;
    PrimTagKey* to = scratch;
    for (uint32_t w = 1; w < n; w *= 2) {
        for (uint32_t s = 0; s < n; s += 2 * w) {
            const uint32_t mid = std::min(s + w, n);
            const uint32_t end = std::min(s + 2 * w, n);
            uint32_t a = s;
            uint32_t b = mid;
            uint32_t out = s;
            // The left run wins ties, so equal keys keep recording order.
            while (a < mid && b < end)
                to[out++] = from[b].mKey > from[a].mKey ? from[b++] : from[a++];
            while (a < mid)
                to[out++] = from[a++];
            while (b < end)
                to[out++] = from[b++];
        }
        std::swap(from, to);
    }
    if (from != keys)
        std::copy(from, from + n, keys);
}

void cPrim::setTexture(const void* texture0, const void* texture1, const void* texture2, const void* texture3)
{
    PrimTexSet set;
    set.mFlags = PrimTexSet::TEXTURE0_RESOURCE | (texture1 ? PrimTexSet::TEXTURE1 : 0u) |
                 (texture2 ? PrimTexSet::TEXTURE2 : 0u) | (texture3 ? PrimTexSet::TEXTURE3 : 0u);
    set.mpTexture[0] = texture0;
    set.mpTexture[1] = texture1;
    set.mpTexture[2] = texture2;
    set.mpTexture[3] = texture3;
    setTextureSet(set);
}

void cPrim::setTextureSet(const PrimTexSet& set)
{
    mTexRecord = set;
    mTexHandle = mTexHandleBlock.find(set);
    if (mTexHandle == 0)
        mTexHandle = mTexHandleBlock.add(set);
}

void cPrim::setParam(uint32_t slot, const void* data)
{
    if (slot >= kParamSlots)
        return;
    mParam[slot] = data;
    mbParamDirty = true;
}

const void* const* cPrim::getParamBlock()
{
    if (mbParamDirty || !mpParamBlock) {
        cDraw* list = getDraw();
        auto* block = list ? static_cast<const void**>(list->allocBlock(sizeof(mParam))) : nullptr;
        if (!block)
            return nullptr;
        std::copy(std::begin(mParam), std::end(mParam), block);
        mpParamBlock = block;
        mbParamDirty = false;
    }
    return mpParamBlock;
}

uint32_t cPrim::recordTag(uint32_t header, uint32_t flags, int32_t depth, const uint8_t* vertices, uint32_t vertexNum)
{
    if (depth < 0)
        return cPrimTagList::kFull;
    const uint32_t key = PrimTag::makeKey(mPass, uint32_t(std::min(depth, PrimTag::kMaxDepth)), mOwnerKey);
    const void* const* param = (flags & PrimTag::kParamFlags) ? getParamBlock() : nullptr;
    const uint32_t words[2] = {header, flags};
    const PrimTag tag(words, key, &mBuffer, param, vertices, 0, vertexNum,
                      PrimTag::indexCountFor(header & PrimTag::kKindMask, vertexNum));
    return mTagList.append(&tag, 1);
}

namespace {

// State indices of the 34 blend entries in the shader package's table.
constexpr uint32_t kBlendStateIndex[cBlendState::kEntryNum] = {
    477, 478, 479, 480, 481, 482, 483, 484, 485, 486, 487, 488, 502, 503, 502, 504, 489,
    490, 491, 492, 493, 494, 495, 496, 497, 498, 499, 500, 501, 505, 506, 505, 507, 508,
};

} // namespace

cBlendState::cBlendState()
{
    std::copy(std::begin(kBlendStateIndex), std::end(kBlendStateIndex), mState);
}
