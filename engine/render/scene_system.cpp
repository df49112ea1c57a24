#include "engine/render/scene_system.h"

#include <algorithm>
#include <array>

#include "engine/core/property/property_list.h"
#include "engine/framework/app.h"
#include "engine/framework/unit.h"
#include "engine/framework/unit_system.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/render/grass_wind.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"

KX_DTI_DEFINE(sScene, cSystem, 0, 0)
KX_DTI_DEFINE_RECORD(sScene::TextureInfo, "sScene::TextureInfo", KxObject, 0, 0, KxDTIFor<sScene::TextureInfo>)

sScene* sScene::mpInstance = nullptr;

namespace {

// Bits 4-23 of an object's address: the last part of its sort keys.
uint32_t addressBits(const void* object)
{
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(object) >> 4) & 0xFFFFF);
}

const sApp::EnumValue kTextureDetailNames[] = {{"HIGHEST", 0}, {"HIGH", 1},   {"MEDIUM", 2},
                                               {"LOW", 3},     {"LOWEST", 4}, {nullptr, 0}};
const sApp::EnumValue kTextureMipLimitNames[] = {{"1", 0},  {"2", 1},  {"4", 2},   {"8", 3},   {"16", 4},
                                                 {"32", 5}, {"64", 6}, {"128", 7}, {"256", 8}, {nullptr, 0}};

} // namespace

sScene::sScene(uint32_t capacity) : mCapacity(capacity)
{
    mpInstance = this;
    mEntries.resize(capacity);
    mSorted.resize(capacity);
    mSortItems.reserve(capacity);
    mpLightTree = new cDynamicBVHCollision;
    mpLightTree->reserveNodes(2 * kLightTreeLeaves - 1);
    mpWindTree = new cDynamicBVHCollision;
    mpWindTree->reserveNodes(2 * kWindTreeLeaves - 1);
    createJointTextures();
    createTextureInfos();
    createSystemTextures();
    if (sApp* app = sApp::mpInstance) {
        using P = KxProperty;
        app->addEnumItem(sApp::GROUP_GRAPHICS, P::member<P::TYPE_S32>(this, "TextureDetail", mTextureDetail),
                         kTextureDetailNames, nullptr, nullptr);
        app->addEnumItem(sApp::GROUP_GRAPHICS, P::member<P::TYPE_S32>(this, "TextureMipLimite", mTextureMipLimit),
                         kTextureMipLimitNames, nullptr, nullptr);
    }
}

void sScene::createTextureInfos()
{
    const sShader2* shaders = sShader2::mpInstance;
    const uint32_t count = shaders ? shaders->getObjectNum() : 0;
    for (uint32_t i = 0; i < count && mTextureInfos.size() < kMaxTextureInfos; ++i) {
        const rShader2::Object* object = shaders->getObject(i);
        if (!object || object->getKind() != rShader2::KIND_TEXTURE || object->mName.empty())
            continue;
        TextureInfo& info = mTextureInfos.emplace_back();
        info.mName = object->mName;
        info.mIndex = i;
    }
}

sScene::~sScene()
{
    reset();
    delete mpLightTree;
    delete mpWindTree;
    for (nDraw::Texture* texture : mpJointTextures)
        texture->release();
    setTestTexture(nullptr);
    releaseSystemTextures();
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sScene::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_BOOL, &sScene::getUseApproximateLighting, &sScene::setUseApproximateLighting>(
        this, "mUseApproximateLighting"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUseBruteForceLighting", mUseBruteForceLighting));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUseDeferredLightingHybridLightingForceBalance",
                                              mUseDeferredLightingHybridLightingForceBalance));
    list->addProperty(P::member<P::TYPE_S32>(this, "mUberWindThreshold", mUberWindThreshold));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUnitNum", mUnitNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUnitEntryNum", mUnitEntryNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUseBVH", mUseBVH));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mShowLightTree", mShowLightTree));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mShowWindTree", mShowWindTree));
    list->addProperty(P::member<P::TYPE_S32>(this, "mDebugView", mDebugView));
    list->addProperty(P::member<P::TYPE_VECTOR4>(this, "mTestParam", mTestParam));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTestPosition", mTestPosition));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTestDirection", mTestDirection));
    list->addProperty(P::member<P::TYPE_VECTOR4>(this, "mTestColor", mTestColor));
    list->addProperty(P::member<P::TYPE_F32>(this, "mTestType", mTestType));
    list->addProperty(P::member<P::TYPE_VECTOR4>(this, "mDummyColor", mDummyColor));
    list->addProperty(KxProperty(this, "mpTestTexture", "resource",
                                 P::getter<P::TYPE_CLASSREF, &sScene::getTestTextureObject>(),
                                 P::setter<P::TYPE_CLASSREF, &sScene::setTestTextureObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mWireFrame", mWireFrame));
    list->addProperty(P::accessor<P::TYPE_CLASS, &sScene::getTextureInfoObject, nullptr, &sScene::getTextureInfoCount>(
        this, "mTextureInfos", KX_PROP_ARRAY));
}

void sScene::TextureInfo::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEnable", mEnable));
    list->addProperty(P::accessor<P::TYPE_CSTRING, &TextureInfo::getName>(this, "mName", KX_PROP_READONLY));
}

void sScene::setUseApproximateLighting(bool on)
{
    if (on == mUseApproximateLighting)
        return;
    mUseApproximateLighting = on;
    if (sShader2* shaders = sShader2::mpInstance)
        shaders->setApproximateLighting(on);
}

void sScene::setTestTexture(rTexture* texture)
{
    if (texture == mpTestTexture)
        return;
    if (texture)
        texture->addRef();
    if (mpTestTexture)
        mpTestTexture->release();
    mpTestTexture = texture;
}

KxObject* sScene::getTestTextureObject() const
{
    return mpTestTexture;
}

void sScene::setTestTextureObject(KxObject* object)
{
    setTestTexture(rTexture::fromObject(object));
}

uint32_t sScene::getTextureDetail(const char*)
{
    return uint32_t(mTextureDetail);
}

void sScene::setTextureDetail(uint32_t detail)
{
    mTextureDetail = int32_t(std::min(detail, kLowestDetail));
}

void sScene::setTextureMipLimit(uint32_t limit)
{
    mTextureMipLimit = int32_t(std::min(limit, kLargestMipLimit));
}

void sScene::addObject(cUnit* unit)
{
    if (!unit)
        return;
    ScopedLock guard(*this);
    if (mUnitEntryNum < mCapacity)
        mEntries[mUnitEntryNum++] = unit;
}

void sScene::removeObject(cUnit* unit)
{
    ScopedLock guard(*this);
    for (uint32_t i = 0; i < mUnitEntryNum; ++i) {
        if (mEntries[i] == unit) {
            mEntries[i] = mEntries[--mUnitEntryNum];
            return;
        }
    }
}

void sScene::join(cUnit* unit)
{
    if (mpInstance)
        mpInstance->addObject(unit);
}

void sScene::leave(cUnit* unit, SceneTreeHandle* handle)
{
    if (!mpInstance)
        return;
    if (handle)
        mpInstance->removeTreeNode(handle);
    mpInstance->removeObject(unit);
}

void sScene::sortEntries(bool drawnOnly)
{
    sUnit* units = sUnit::mpInstance;
    mSortItems.clear();
    for (uint32_t i = 0; i < mUnitEntryNum; ++i) {
        cUnit* unit = mEntries[i];
        if (drawnOnly && !(units && units->isUnitDrawn(unit)))
            continue;
        uint32_t category = 9;
        uint32_t order = 0;
        if (unit->isActive())
            unit->getSceneOrder(&category, &order);
        // A category beyond the table counts as "anything else".
        category = std::min(category & 0xF, kCategoryCount - 1);
        const uint32_t key = (((category << 8) | (order & 0xFF)) << 20) | addressBits(unit);
        mSortItems.push_back({key, i, category, unit});
    }
    // Address bits repeat between units 16 MiB apart, so equal keys occur:
    // the registration index keeps their order stable.
    std::sort(mSortItems.begin(), mSortItems.end(), [](const SortItem& a, const SortItem& b) {
        return a.mKey != b.mKey ? a.mKey < b.mKey : a.mIndex < b.mIndex;
    });
    for (Range& r : mRanges)
        r = Range{};
    mUnitNum = static_cast<uint32_t>(mSortItems.size());
    uint32_t first = 0;
    for (uint32_t i = 0; i < mUnitNum; ++i) {
        mSorted[i] = mSortItems[i].mpUnit;
        Range& r = mRanges[mSortItems[i].mCategory];
        if (r.mCount == 0)
            r.mFirst = first;
        ++r.mCount;
        ++first;
    }
}

void sScene::move()
{
    sortEntries(true);
    if (mUseBVH) {
        updateLightTree();
        updateWindTree();
    }
}

void sScene::updateLightTree()
{
    // Lights of category 1 that still hold a node have stopped being local:
    // left in the tree they would be answered twice.
    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t i = mRanges[c].mFirst; i < mRanges[c].mFirst + mRanges[c].mCount; ++i) {
            auto* light = static_cast<uLight*>(mSorted[i]->castTo(&uLight::DTI()));
            if (!light)
                continue;
            uLight::TreeHandle& handle = light->getTreeHandle();
            if (!light->isLocal()) {
                removeTreeNode(&handle);
            } else if (handle.mpNode) {
                mpLightTree->updateLeaf(handle.mpNode, light->getBoundsMin(), light->getBoundsMax(), 1);
            } else {
                ScopedLock guard(*this);
                handle.mpNode = mpLightTree->insertLeaf(light->getBoundsMin(), light->getBoundsMax(), light);
                handle.mTree = 0;
            }
        }
    }
}

void sScene::updateWindTree()
{
    const Range winds = mRanges[CATEGORY_WIND];
    for (uint32_t i = winds.mFirst; i < winds.mFirst + winds.mCount; ++i) {
        auto* wind = static_cast<uGrassWind*>(mSorted[i]->castTo(&uGrassWind::DTI()));
        SceneTreeHandle* handle = wind ? wind->getTreeHandle() : nullptr;
        if (!handle)
            continue;
        const KxAABB box = wind->getBounds();
        if (handle->mpNode) {
            mpWindTree->updateLeaf(handle->mpNode, box.minpos, box.maxpos, 1);
        } else if (wind->isPointWind() || wind->isLineWind()) {
            ScopedLock guard(*this);
            handle->mpNode = mpWindTree->insertLeaf(box.minpos, box.maxpos, wind);
            handle->mTree = SceneTreeHandle::kWindTree;
        }
    }
}

void sScene::removeTreeNode(SceneTreeHandle* handle)
{
    if (!handle->mpNode)
        return;
    const uint32_t number = handle->mTree & 0xF;
    cDynamicBVHCollision* tree = number == SceneTreeHandle::kLightTree  ? mpLightTree
                                 : number == SceneTreeHandle::kWindTree ? mpWindTree
                                                                        : nullptr;
    if (tree && tree->hasNodes()) {
        ScopedLock guard(*this);
        tree->removeLeaf(handle->mpNode, true);
        if (!tree->hasNodes())
            tree->clear();
    }
    *handle = {};
}

void sScene::shiftOrigin(const KxVector3& offset, const KxVector3&)
{
    mpLightTree->translate(offset);
    mpWindTree->translate(offset);
}

void sScene::reset()
{
    clearJointRows();
    sortEntries(false);
    for (uint32_t i = 0; i < mUnitNum; ++i) {
        if (auto* light = static_cast<uLight*>(mSorted[i]->castTo(&uLight::DTI())))
            removeTreeNode(&light->getTreeHandle());
        auto* wind = static_cast<uGrassWind*>(mSorted[i]->castTo(&uGrassWind::DTI()));
        if (SceneTreeHandle* handle = wind ? wind->getTreeHandle() : nullptr)
            removeTreeNode(handle);
    }
    mpLightTree->clear();
    mpWindTree->clear();
    mUnitNum = 0;
    mUnitEntryNum = 0;
    for (Range& r : mRanges)
        r = Range{};
}

namespace {

// Ahead among equal priorities: global lights, then by address bits.
uint32_t lightTieKey(const uLight* light)
{
    return ((light->getAttrWord() & uLight::FLAG_LOCAL) << 14) | addressBits(light);
}

// A unit of the light categories that is not a light serves no draw.
bool lightServesDraw(uLight* light, uint32_t view, uint32_t groupMask)
{
    return light && (light->mGroup & groupMask) != 0 && view < cUnit::kViewCount &&
           (light->getDrawView() >> view & 1) != 0 && light->getLightShaderId() != 0;
}

bool spheresTouch(const KxVector4& a, const KxVector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float r = a.w + b.w;
    return dx * dx + dy * dy + dz * dz <= r * r;
}

} // namespace

bool sScene::insertLight(uLight** list, uint32_t* count, uint32_t capacity, uLight* light)
{
    const uint32_t priority = light->getPriority();
    const uint32_t tie = lightTieKey(light);
    uint32_t at = 0;
    while (at < *count) {
        const uint32_t p = list[at]->getPriority();
        if (p < priority || (p == priority && lightTieKey(list[at]) > tie))
            break;
        ++at;
    }
    if (at >= capacity)
        return false;
    const uint32_t last = std::min(*count, capacity - 1);
    for (uint32_t i = last; i > at; --i)
        list[i] = list[i - 1];
    list[at] = light;
    *count = std::min(*count + 1, capacity);
    return true;
}

uint32_t sScene::getLights(uLight** out, uint32_t view, uint32_t groupMask, uint32_t capacity, const KxVector4& sphere)
{
    uint32_t count = 0;
    const Range global = mRanges[1];
    for (uint32_t i = global.mFirst; i < global.mFirst + global.mCount && count < capacity; ++i) {
        auto* light = static_cast<uLight*>(mSorted[i]->castTo(&uLight::DTI()));
        if (lightServesDraw(light, view, groupMask))
            out[count++] = light;
    }
    sUnit* units = sUnit::mpInstance;
    if (mUseBVH && mpLightTree->hasNodes()) {
        struct Query {
            uLight** out;
            uint32_t* count;
            uint32_t capacity, view, groupMask;
            const KxVector4* sphere;
            sUnit* units;
        } query{out, &count, capacity, view, groupMask, &sphere, units};
        const KxGeomSphere shape(KxVector3{sphere.x, sphere.y, sphere.z}, sphere.w);
        // The tree holds lights that may have stopped being drawn: the
        // callback asks again.
        mpLightTree->queryWorkerStack(
            &shape, nullptr,
            [](void*, const KxGeometry*, void* leaf, void* user) -> int32_t {
                auto* q = static_cast<Query*>(user);
                auto* light = static_cast<uLight*>(leaf);
                if (lightServesDraw(light, q->view, q->groupMask) && q->units && q->units->isUnitDrawn(light) &&
                    spheresTouch(light->getBoundingSphere(), *q->sphere))
                    insertLight(q->out, q->count, q->capacity, light);
                return 0;
            },
            &query);
        return count;
    }
    const Range local = mRanges[0];
    for (uint32_t i = local.mFirst; i < local.mFirst + local.mCount; ++i) {
        auto* light = static_cast<uLight*>(mSorted[i]->castTo(&uLight::DTI()));
        if (lightServesDraw(light, view, groupMask) && units && units->isUnitDrawn(light) &&
            spheresTouch(light->getBoundingSphere(), sphere))
            insertLight(out, &count, capacity, light);
    }
    return count;
}

namespace {

bool boxesOverlap(const KxAABB& a, const KxAABB& b)
{
    return a.minpos.x <= b.maxpos.x && a.maxpos.x >= b.minpos.x && a.minpos.y <= b.maxpos.y &&
           a.maxpos.y >= b.minpos.y && a.minpos.z <= b.maxpos.z && a.maxpos.z >= b.minpos.z;
}

// Puts wind into the count-long list by priority (highest first, then by
// address bits); a full list drops its last, a wind ranking below every
// entry of a full list is not taken.
void insertWind(uGrassWind** list, uint32_t* count, uint32_t capacity, uGrassWind* wind)
{
    uint32_t at = 0;
    while (at < *count) {
        const uGrassWind* e = list[at];
        if (e->mPriority < wind->mPriority || (e->mPriority == wind->mPriority && addressBits(e) > addressBits(wind)))
            break;
        ++at;
    }
    if (at >= capacity)
        return;
    const uint32_t last = std::min(*count, capacity - 1);
    for (uint32_t i = last; i > at; --i)
        list[i] = list[i - 1];
    list[at] = wind;
    *count = std::min(*count + 1, capacity);
}

struct WindQuery {
    uGrassWind** out;
    uint32_t* count;
    uint32_t capacity;
    uint32_t mask0, mask1;
    sUnit* units;
};

bool windPasses(const WindQuery& q, uGrassWind* wind)
{
    return (wind->mGroupMask0 & q.mask0) != 0 && (wind->mGroupMask1 & q.mask1) != 0 && q.units &&
           q.units->isUnitDrawn(wind);
}

} // namespace

uint32_t sScene::gatherWinds(uGrassWind** out, uint32_t capacity, const KxAABB& box, uint32_t mask0, uint32_t mask1)
{
    uint32_t taken = 0;
    WindQuery query{out, &taken, capacity, mask0, mask1, sUnit::mpInstance};
    if (mUseBVH && mpWindTree->hasNodes()) {
        const KxGeomAABB shape(box.minpos, box.maxpos);
        mpWindTree->queryWorkerStack(
            &shape, nullptr,
            [](void*, const KxGeometry*, void* leaf, void* user) -> int32_t {
                auto* q = static_cast<WindQuery*>(user);
                auto* wind = static_cast<uGrassWind*>(leaf);
                if (windPasses(*q, wind))
                    insertWind(q->out, q->count, q->capacity, wind);
                return 0;
            },
            &query);
        return taken;
    }
    const Range winds = mRanges[CATEGORY_WIND];
    for (uint32_t i = winds.mFirst; i < winds.mFirst + winds.mCount; ++i) {
        auto* wind = static_cast<uGrassWind*>(mSorted[i]->castTo(&uGrassWind::DTI()));
        if (wind && boxesOverlap(wind->getBounds(), box) && windPasses(query, wind))
            insertWind(out, &taken, capacity, wind);
    }
    return taken;
}

void sScene::splitWinds(uGrassWind** winds, uint32_t count, bool (*leads)(const uGrassWind*))
{
    uint32_t front = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (leads(winds[i]))
            std::rotate(winds + front++, winds + i, winds + i + 1);
    std::reverse(winds + front, winds + count);
}

uint32_t sScene::getGrassWinds(uint32_t capacity, const KxAABB& box, uGrassWind** out, uint32_t mask0, uint32_t mask1)
{
    uint32_t count = 0;
    const Range directions = mRanges[CATEGORY_WIND_DIRECTION];
    for (uint32_t i = directions.mFirst; i < directions.mFirst + directions.mCount && count < capacity; ++i) {
        auto* wind = static_cast<uGrassWind*>(mSorted[i]->castTo(&uGrassWind::DTI()));
        if (wind && (wind->mGroupMask0 & mask0) && (wind->mGroupMask1 & mask1) && wind->isDirectionWind())
            out[count++] = wind;
    }
    const uint32_t taken = gatherWinds(out + count, capacity - count, box, mask0, mask1);
    splitWinds(out + count, taken, [](const uGrassWind* wind) { return wind->isPointWind(); });
    return count + taken;
}

namespace {

template <uint32_t N>
constexpr std::array<sScene::GroupName, N> makeGroupTable()
{
    constexpr const char* kNames[32] = {
        "GROUP_0",  "GROUP_1",  "GROUP_2",  "GROUP_3",  "GROUP_4",  "GROUP_5",  "GROUP_6",  "GROUP_7",
        "GROUP_8",  "GROUP_9",  "GROUP_10", "GROUP_11", "GROUP_12", "GROUP_13", "GROUP_14", "GROUP_15",
        "GROUP_16", "GROUP_17", "GROUP_18", "GROUP_19", "GROUP_20", "GROUP_21", "GROUP_22", "GROUP_23",
        "GROUP_24", "GROUP_25", "GROUP_26", "GROUP_27", "GROUP_28", "GROUP_29", "GROUP_30", "GROUP_31"};
    std::array<sScene::GroupName, N> table{};
    for (uint32_t i = 0; i < N; ++i)
        table[i] = {kNames[i], 1u << i};
    return table;
}

constexpr auto kLightGroups = makeGroupTable<32>();
constexpr auto kWindGroups = makeGroupTable<8>();

} // namespace

std::span<const sScene::GroupName> sScene::getLightGroupTable() const
{
    return kLightGroups;
}

std::span<const sScene::GroupName> sScene::getWindGroupTable() const
{
    return kWindGroups;
}
