#include "engine/ai/path/ai_sv_path_manager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/ai/path/ai_sv_path_finding.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

KX_DTI_DEFINE(cAISvPathManager, cAIService, 0, 0)
KX_DTI_DEFINE(cAISvNavPathManager, cAISvPathManager, 0, 0)
KX_DTI_DEFINE_RECORD(cAISvPathManager::ServiceInfo, "cAISvPathManager::ServiceInfo", KxObject, 0, 0,
                     KxDTIFor<cAISvPathManager::ServiceInfo>)
KX_DTI_DEFINE_RECORD(cAISvPathManager::PartsInfo, "cAISvPathManager::PartsInfo", KxObject, 0, 0,
                     KxDTIFor<cAISvPathManager::PartsInfo>)

namespace {
constexpr float kRestThreshold = 0.001f;
constexpr KxAABB kEmptyBox{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};

float lengthSq(const KxVector3& a, const KxVector3& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// Full 4 x 4 transform with division by w; w of 0 gives the zero point.
KxVector3 projectPoint(const KxMatrix44& m, const KxVector3& p)
{
    const KxVector4 r = m.transform(KxVector4{p.x, p.y, p.z, 1.0f});
    if (r.w == 0.0f)
        return {};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

void appendGraphLink(cAIGraph::Node* node, cAIGraph::Link* link)
{
    if (node && node->mpOwner)
        node->mpOwner->appendLink(node, link);
}

void removeGraphLink(cAIGraph::Node* node, cAIGraph::Link* link)
{
    if (node && node->mpOwner)
        node->mpOwner->removeLink(node, link);
}

const KxMatrix44& unitMatrix(const uCoord* unit)
{
    static const KxMatrix44 identity;
    return unit ? unit->getWorldMatrixRef() : identity;
}
} // namespace

// ServiceInfo

cAISvPathManager::ServiceInfo::~ServiceInfo()
{
    delete mpPath;
}

void cAISvPathManager::ServiceInfo::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &ServiceInfo::getPathObject, &ServiceInfo::setPathObject>(this, "mpPath"));
}

KxObject* cAISvPathManager::ServiceInfo::getPathObject()
{
    return mpPath;
}

bool cAISvPathManager::ServiceInfo::nextLink(const void* nodeObject, uint32_t* ioIterator, uint32_t* outTarget,
                                             float* outCost, uint32_t* outUserData)
{
    const auto* node = static_cast<const cAISvPathFinding::Node*>(nodeObject);
    if (!node || !node->mpLink || *ioIterator >= node->mNumberOfLink)
        return false;
    const cAISvPathFinding::NodeLink& link = node->mpLink[*ioIterator];
    *outTarget = uint32_t(link.mTarget);
    *outCost = link.mCost;
    *outUserData = 0;
    ++*ioIterator;
    return true;
}

// PartsInfo

cAISvPathManager::PartsInfo::PartsInfo() : mAABB(kEmptyBox) {}

cAISvPathManager::PartsInfo::~PartsInfo()
{
    delete[] mpNode;
    delete[] mpConnect;
    delete mpGraph;
}

void cAISvPathManager::PartsInfo::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mKill", mKill, 0x1));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mMovement", mMovement, 0x1));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mMove", mMove, 0x1));
    list->addProperty(P::member<P::TYPE_U8>(this, "mServiceID", mServiceID, 0x1));
    list->addProperty(P::member<P::TYPE_U32>(this, "mMatrixID", mMatrixID, 0x1));
    list->addProperty(P::member<P::TYPE_U16>(this, "mNumberOfNode", mNumberOfNode, 0x1));
    list->addProperty(P::member<P::TYPE_U16>(this, "mNumberOfConnect", mNumberOfConnect, 0x1));
    list->addProperty(P::member<P::TYPE_AABB>(this, "mAABB", mAABB, 0x1));
}

void cAISvPathManager::PartsInfo::allocate(uint16_t nodes, uint16_t connects)
{
    delete[] mpNode;
    delete[] mpConnect;
    mNumberOfNode = nodes;
    mNumberOfConnect = connects;
    mpNode = nodes ? new NodeRecord[nodes]() : nullptr;
    mpConnect = connects ? new uint32_t[connects]() : nullptr;
}

void cAISvPathManager::PartsInfo::cutNode(NodeRecord& record, cAIGraph::Node* own)
{
    if (record.mOwnLink.mpTarget)
        removeGraphLink(record.mPartnerLink.mpTarget, &record.mOwnLink);
    if (record.mPartnerLink.mpTarget)
        removeGraphLink(own, &record.mPartnerLink);
}

void cAISvPathManager::PartsInfo::connectNode(cAISvPathManager* manager, NodeRecord& record, cAIGraph::Node* own)
{
    record.mOwnLink = {};
    record.mPartnerLink = {};
    const auto* object = own ? static_cast<const cAISvPathFinding::Node*>(own->mpObject) : nullptr;
    if (!object)
        return;
    // The connection point: the node's point moved along its direction.
    const KxVector3 local{object->mCenter.x + object->mPos.x * object->mParam,
                          object->mCenter.y + object->mPos.y * object->mParam,
                          object->mCenter.z + object->mPos.z * object->mParam};
    const KxVector3 at = projectPoint(unitMatrix(mpUnit), local);
    cAIGraph::Node* partner = manager->findNode(&at, 1);
    if (!partner)
        return;
    const auto* other = static_cast<const cAISvPathFinding::Node*>(partner->mpObject);
    const float cost = other ? std::sqrt(lengthSq(object->mCenter, other->mCenter)) : 0.0f;
    record.mOwnLink.mpTarget = own;
    record.mOwnLink.mCost = cost;
    record.mOwnLink.mbEnable = 1;
    record.mPartnerLink.mpTarget = partner;
    record.mPartnerLink.mCost = cost;
    record.mPartnerLink.mbEnable = 1;
    appendGraphLink(partner, &record.mOwnLink);
    appendGraphLink(own, &record.mPartnerLink);
}

void cAISvPathManager::PartsInfo::storePose()
{
    if (!mpUnit)
        return;
    mLastPos = mpUnit->mPos;
    mLastAngle = mpUnit->getAngle();
}

void cAISvPathManager::PartsInfo::updateConnect(cAISvPathManager* manager)
{
    if (!mpUnit)
        return;
    const float d = lengthSq(mpUnit->mPos, mLastPos);
    const float a = lengthSq(mpUnit->getAngle(), mLastAngle);
    if (!mMove) {
        if (d > kRestThreshold || a > kRestThreshold) {
            for (uint32_t c = 0; c < mNumberOfConnect; ++c)
                if (mpConnect[c] < mNumberOfNode)
                    cutNode(mpNode[mpConnect[c]], mpGraph ? mpGraph->getNode(mpConnect[c]) : nullptr);
            mMove = true;
        }
    } else if (d < kRestThreshold && a < kRestThreshold) {
        for (uint32_t c = 0; c < mNumberOfConnect; ++c)
            if (mpConnect[c] < mNumberOfNode)
                connectNode(manager, mpNode[mpConnect[c]], mpGraph ? mpGraph->getNode(mpConnect[c]) : nullptr);
        mMove = false;
    }
    storePose();
}

void cAISvPathManager::PartsInfo::connectAll(cAISvPathManager* manager)
{
    for (uint32_t c = 0; c < mNumberOfConnect; ++c) {
        if (mpConnect[c] >= mNumberOfNode)
            continue;
        cAIGraph::Node* own = mpGraph ? mpGraph->getNode(mpConnect[c]) : nullptr;
        cutNode(mpNode[mpConnect[c]], own);
        connectNode(manager, mpNode[mpConnect[c]], own);
    }
    storePose();
}

void cAISvPathManager::PartsInfo::unlinkPart(uint32_t partIndex)
{
    for (uint32_t c = 0; c < mNumberOfConnect; ++c) {
        if (mpConnect[c] >= mNumberOfNode)
            continue;
        NodeRecord& record = mpNode[mpConnect[c]];
        cAIGraph::Node* partner = record.mPartnerLink.mpTarget;
        if (!partner || !partner->mpOwner || partner->mpOwner->mGraphIndex != partIndex)
            continue;
        removeGraphLink(mpGraph ? mpGraph->getNode(mpConnect[c]) : nullptr, &record.mPartnerLink);
        if (record.mOwnLink.mpTarget)
            removeGraphLink(partner, &record.mOwnLink);
        record.mOwnLink = {};
        record.mPartnerLink = {};
    }
}

void cAISvPathManager::PartsInfo::unlinkAll()
{
    for (uint32_t c = 0; c < mNumberOfConnect; ++c) {
        if (mpConnect[c] >= mNumberOfNode)
            continue;
        NodeRecord& record = mpNode[mpConnect[c]];
        cutNode(record, mpGraph ? mpGraph->getNode(mpConnect[c]) : nullptr);
        record.mOwnLink = {};
        record.mPartnerLink = {};
    }
}

// cAISvPathManager

cAISvPathManager::cAISvPathManager()
{
    mLinerTree.reset();
    mPartsArray.setAutoDelete(true);
    mQueryCallback.mpContext = this;
    mQueryCallback.mpFunction = &cAISvPathManager::collectPart;
}

cAISvPathManager::~cAISvPathManager()
{
    allocateServices(0);
    for (KxObject* object : mPartsArray.elements())
        if (object)
            mLinerTree.unregistObject(static_cast<PartsInfo*>(object)->mTreeEntry);
    mLinerTree.reset();
    mPartsArray.clear(true);
}

void cAISvPathManager::allocateServices(uint16_t n)
{
    for (uint16_t i = 0; i < mNumberOfService; ++i)
        delete mpServiceInfo[i];
    delete[] mpServiceInfo;
    mpServiceInfo = n ? new ServiceInfo*[n] : nullptr;
    for (uint16_t i = 0; i < n; ++i)
        mpServiceInfo[i] = new ServiceInfo;
    mNumberOfService = n;
}

cAISvPathFinding* cAISvPathManager::getService(uint8_t id) const
{
    return id < mNumberOfService && mpServiceInfo[id] ? mpServiceInfo[id]->mpPath : nullptr;
}

KxVector4* cAISvPathManager::getNodePosition(KxVector4* out, const cAIGraph::Node*)
{
    *out = KxVector4{0.0f, 0.0f, 0.0f, 0.0f};
    return out;
}

bool cAISvPathManager::testNodeOBB(const cAIGraph::Node*, const KxGeomOBB*, cAISvPathFinding*)
{
    return false;
}

bool cAISvPathManager::testNodeAABB(const cAIGraph::Node*, const KxGeomAABB*, cAISvPathFinding*)
{
    return false;
}

bool cAISvPathManager::testNodeCapsule(const cAIGraph::Node*, const KxGeomCapsule*, cAISvPathFinding*)
{
    return false;
}

bool cAISvPathManager::testNodeSphere(const cAIGraph::Node*, const KxGeomSphere*, cAISvPathFinding*)
{
    return false;
}

cAIGraph::Node* cAISvPathManager::findNodeAt(const KxVector3* pos, bool flag)
{
    return findNode(pos, flag ? 3u : 1u);
}

namespace {
struct CollectContext {
    cAISvPathManager* mpManager;
    uint32_t mMode;
    KxArray* mpCandidates;
};
} // namespace

int32_t cAISvPathManager::collectPart(void*, const KxAABB& box, KxObject* object, void* argument)
{
    auto* context = static_cast<CollectContext*>(argument);
    auto* part = static_cast<PartsInfo*>(object);
    if (context->mMode & 1u) {
        cAISvPathFinding* service = context->mpManager->getService(part->mServiceID);
        if (!service || !part->mpGraph)
            return 0;
        const KxVector3 centre{(box.minpos.x + box.maxpos.x) * 0.5f, (box.minpos.y + box.maxpos.y) * 0.5f,
                               (box.minpos.z + box.maxpos.z) * 0.5f};
        service->mCurrentTransform = uint16_t(part->mMatrixID);
        const cAIGraph::Node* found = service->findNode(false, &centre, uint8_t((context->mMode >> 1) & 1u),
                                                        service->mSearchDepth, service->mSearchHeight, 0, 0, 0, 0);
        if (!found || found->mID >= part->mpGraph->getNodeNum())
            return 0;
        context->mpCandidates->push(part->mpGraph->getNode(found->mID));
        return 1;
    }
    if (context->mMode & 4u) {
        context->mpCandidates->push(part);
        return 1;
    }
    return 0;
}

cAIGraph::Node* cAISvPathManager::findNode(const KxVector3* pos, uint32_t mode)
{
    const KxAABB box{{pos->x - 0.1f, pos->y - 0.1f, pos->z - 0.1f}, {pos->x + 0.1f, pos->y + 0.1f, pos->z + 0.1f}};
    KxArray candidates;
    CollectContext context{this, mode, &candidates};
    cAIGraph::Node* best = nullptr;
    if (mLinerTree.query(box, mQueryCallback, &context) && (mode & 1u)) {
        float bestDistance = FLT_MAX;
        for (KxObject* object : candidates.elements()) {
            auto* node = static_cast<cAIGraph::Node*>(object);
            PartsInfo* part = node->mpOwner ? getPart(node->mpOwner->mGraphIndex) : nullptr;
            if (!part)
                continue;
            KxVector4 local;
            getNodePosition(&local, node);
            const KxVector3 world = projectPoint(unitMatrix(part->mpUnit), {local.x, local.y, local.z});
            const float d = lengthSq(world, *pos);
            if (d < bestDistance) {
                bestDistance = d;
                best = node;
            }
        }
    }
    candidates.clear(true);
    return best;
}

KxAABB cAISvPathManager::worldBox(const PartsInfo& part)
{
    const KxVector4 t = unitMatrix(part.mpUnit).getRow(3);
    return {{part.mAABB.minpos.x + t.x, part.mAABB.minpos.y + t.y, part.mAABB.minpos.z + t.z},
            {part.mAABB.maxpos.x + t.x, part.mAABB.maxpos.y + t.y, part.mAABB.maxpos.z + t.z}};
}

void cAISvPathManager::removeKilled()
{
    if (mAutoKill)
        for (KxObject* object : mPartsArray.elements()) {
            auto* part = static_cast<PartsInfo*>(object);
            if (part->mpUnit && (part->mpUnit->getState() == 3 || part->mpUnit->getState() == 4))
                part->mKill = true;
        }
    const uint32_t count = mPartsArray.getLength();
    for (uint32_t i = 0; i < count; ++i) {
        PartsInfo* part = getPart(i);
        if (part->mKill) {
            part->unlinkAll();
            continue;
        }
        for (uint32_t k = 0; k < count; ++k)
            if (k != i && getPart(k)->mKill)
                part->unlinkPart(k);
    }
    for (uint32_t i = 0; i < mPartsArray.getLength();) {
        PartsInfo* part = getPart(i);
        if (!part->mKill) {
            ++i;
            continue;
        }
        for (uint32_t k = 0; k < mPartsArray.getLength(); ++k)
            if (k != i)
                getPart(k)->unlinkPart(i);
        uint32_t running = part->mpGraph ? part->mpGraph->mIndexBase : 0;
        for (uint32_t k = i + 1; k < mPartsArray.getLength(); ++k) {
            PartsInfo* later = getPart(k);
            if (later->mServiceID == part->mServiceID && later->mMatrixID > 0)
                --later->mMatrixID;
            if (later->mpGraph) {
                later->mpGraph->mIndexBase = uint16_t(running);
                --later->mpGraph->mGraphIndex;
            }
            running += later->mNumberOfNode;
        }
        mTotalNumberOfNode = running;
        mLinerTree.unregistObject(part->mTreeEntry);
        if (cAISvPathFinding* service = getService(part->mServiceID))
            service->removeTransform(uint16_t(part->mMatrixID));
        mPartsArray.removeAt(i);
    }
}

void cAISvPathManager::placeMoving(bool setupTree)
{
    if (setupTree) {
        KxAABB region = kEmptyBox;
        for (KxObject* object : mPartsArray.elements()) {
            auto* part = static_cast<PartsInfo*>(object);
            if (!part->mMovement || !part->mMove)
                continue;
            const KxAABB box = worldBox(*part);
            region.minpos = {std::min(region.minpos.x, box.minpos.x), std::min(region.minpos.y, box.minpos.y),
                             std::min(region.minpos.z, box.minpos.z)};
            region.maxpos = {std::max(region.maxpos.x, box.maxpos.x), std::max(region.maxpos.y, box.maxpos.y),
                             std::max(region.maxpos.z, box.maxpos.z)};
        }
        mLinerTree.init(region, 5, KxCollisionUtil::KxLinerTree::MODE_QUAD, false);
    }
    for (KxObject* object : mPartsArray.elements()) {
        auto* part = static_cast<PartsInfo*>(object);
        if (!part->mMovement || !part->mMove)
            continue;
        const KxCollisionUtil::KxLinerTree::cRegistReserveInfo info(mLinerTree, worldBox(*part));
        if (part->mTreeEntry.mRegistered && part->mTreeEntry.mCellIndex != info.mCellIndex)
            mLinerTree.unregistObject(part->mTreeEntry);
        mLinerTree.registObject(part, info, part->mTreeEntry);
        cAISvPathFinding* service = getService(part->mServiceID);
        if (service && part->mMatrixID < service->mNumberOfTransform && service->mpTransform)
            service->mpTransform[part->mMatrixID] = unitMatrix(part->mpUnit);
    }
}

void cAISvPathManager::update()
{
    removeKilled();
    placeMoving(true);
    if (!mDeferredConnect) {
        for (KxObject* object : mPartsArray.elements())
            if (auto* part = static_cast<PartsInfo*>(object); part->mMovement)
                part->updateConnect(this);
    } else if (mRebuildRequest && rebuild()) {
        mRebuildRequest = false;
    }
}

bool cAISvPathManager::rebuild()
{
    removeKilled();
    placeMoving(false);
    bool any = false;
    for (KxObject* object : mPartsArray.elements())
        if (auto* part = static_cast<PartsInfo*>(object); part->mMovement) {
            part->connectAll(this);
            any = true;
        }
    return any;
}

// cAISvNavPathManager

KxVector4* cAISvNavPathManager::getNodePosition(KxVector4* out, const cAIGraph::Node* node)
{
    const auto* object = node ? static_cast<const cAISvPathFinding::Node*>(node->mpObject) : nullptr;
    *out = object ? KxVector4{object->mCenter.x, object->mCenter.y, object->mCenter.z, 0.0f}
                  : KxVector4{0.0f, 0.0f, 0.0f, 0.0f};
    return out;
}

bool cAISvNavPathManager::testNodeOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, cAISvPathFinding* service)
{
    return service && service->testNodeOBB(node, obb, false);
}

bool cAISvNavPathManager::testNodeAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, cAISvPathFinding* service)
{
    return service && service->testNodeAABB(node, aabb, false);
}

bool cAISvNavPathManager::testNodeCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule,
                                          cAISvPathFinding* service)
{
    return service && service->testNodeCapsule(node, capsule, false);
}

bool cAISvNavPathManager::testNodeSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere,
                                         cAISvPathFinding* service)
{
    return service && service->testNodeSphere(node, sphere, false);
}
