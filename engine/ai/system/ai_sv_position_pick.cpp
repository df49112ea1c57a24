#include "engine/ai/system/ai_sv_position_pick.h"

#include <algorithm>

#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"

using namespace nAIPositionPick;

KX_DTI_DEFINE(cAISvPositionPick, cAIService, 0, 0)
KX_DTI_DEFINE_RECORD(cAISvPositionPick::UserInfo, "cAISvPositionPick::UserInfo", cAIObject, 0, 0,
                     KxDTIFor<cAISvPositionPick::UserInfo>)

namespace {

constexpr uint32_t kLevelMask = 0x3;
constexpr uint16_t kListAttr = KX_PROP_SCENE | KX_PROP_ARRAY;

bool inside(const KxAABB& box, const KxVector3& p)
{
    return box.minpos.x <= p.x && p.x <= box.maxpos.x && box.minpos.y <= p.y && p.y <= box.maxpos.y &&
           box.minpos.z <= p.z && p.z <= box.maxpos.z;
}

} // namespace

void cAISvPositionPick::UserInfo::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &UserInfo::getUserObject, &UserInfo::setUserObject>(
            this, "mpUser", KX_PROP_READONLY));
}

cAISvPositionPick::cAISvPositionPick() : cAISvPositionPick(nullptr, kDefaultUserCapacity, 0) {}

cAISvPositionPick::cAISvPositionPick(cAISvWayPoint* wayPoint, uint32_t userCapacity, uint32_t) : mpWayPoint(wayPoint)
{
    mServiceFlags |= FLAG_REQUESTED_ONLY;
    setUserCapacity(userCapacity);
    const rAIWayPoint* way = this->wayPoint();
    if (!way)
        return;
    const uint32_t n = way->mNumberOfNode;
    // Sized as the callers always sized it: more words than the packing needs.
    const uint32_t words = (2 * n + 7) / 8;
    mPointUseFlag = static_cast<uint32_t*>(nAI::allocArray(DTI(), std::size_t(words) * sizeof(uint32_t)));
    if (mPointUseFlag) {
        std::fill_n(mPointUseFlag, words, 0u);
        mPointUseWordNum = words;
        mPointNum = n;
    }
    mpRefNode = static_cast<rAIWayPoint::Node**>(nAI::allocArray(DTI(), std::size_t(n) * sizeof(rAIWayPoint::Node*)));
    if (mpRefNode && way->mpNodeTable) {
        std::copy_n(way->mpNodeTable, n, mpRefNode);
        mRefNodeCapacity = n;
        mRefNodeNum = n;
    }
}

cAISvPositionPick::~cAISvPositionPick()
{
    clearUsers();
    nAI::freeArray(DTI(), mUserInfo);
    nAI::freeArray(DTI(), mPointUseFlag);
    nAI::freeArray(DTI(), mpRefNode);
}

void cAISvPositionPick::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using S = cAISvPositionPick;
    cAIService::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &S::getWayPointObject, &S::setWayPointObject>(this, "mpWayPoint",
                                                                                                  KX_PROP_TRANSIENT));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &S::getUserAt, nullptr, &S::getUserCount>(this, "mUserInfo", kListAttr));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAuthorityUserIndex", mAuthorityUserIndex));
    list->addProperty(P::member<P::TYPE_U32>(this, "mRefNodeNum", mRefNodeNum));
    list->addProperty(P::member<P::TYPE_F32>(this, "mRefNodeUpdateTime", mRefNodeUpdateTime));
    list->addProperty(P::member<P::TYPE_F32>(this, "mRefNodeUpdateTimer", mRefNodeUpdateTimer, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_AABB>(this, "mRefNodeRegion", mRefNodeRegion.mAABB));
    list->addProperty(P::accessor<P::TYPE_U32, &S::getUseWord, &S::setUseWord, &S::getUseWordCount>(
        this, "mPointUseFlag", kListAttr));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mUsePosSyncInfoQueue", mUsePosSyncInfoQueue));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mUsePosSyncInfoServer", mUsePosSyncInfoServer));
}

uint32_t cAISvPositionPick::getUseLevel(uint32_t node) const
{
    const uint32_t word = node / kLevelsPerWord;
    if (word >= mPointUseWordNum)
        return 0;
    return (mPointUseFlag[word] >> (kLevelBits * (node % kLevelsPerWord))) & kLevelMask;
}

void cAISvPositionPick::update()
{
    if (mUserNum && !mpAuthorityUser)
        mAuthorityUserIndex = (mAuthorityUserIndex + 1) % mUserNum;
    if (mRefNodeUpdateTime < 0.0f)
        return;
    mRefNodeUpdateTimer -= sMain::mpInstance ? sMain::mpInstance->getDeltaTime() : 1.0f;
    if (mRefNodeUpdateTimer < 0.0f) {
        refreshRefNodes(&mRefNodeRegion);
        mRefNodeUpdateTimer = mRefNodeUpdateTime;
    }
}

void cAISvPositionPick::setRefNodeRegion(const KxGeomAABB* region, bool refresh)
{
    mRefNodeRegion.mAABB.minpos = {region->mAABB.minpos.x, region->mAABB.minpos.y, region->mAABB.minpos.z};
    mRefNodeRegion.mAABB.maxpos = {region->mAABB.maxpos.x, region->mAABB.maxpos.y, region->mAABB.maxpos.z};
    if (refresh)
        refreshRefNodes(region);
}

uint32_t cAISvPositionPick::refreshRefNodes(const KxGeomAABB* region)
{
    rAIWayPoint* way = wayPoint();
    if (!way || !mpRefNode)
        return 0;
    mRefNodeNum = 0;
    for (uint32_t i = 0; way->mpNodeTable && i < way->mNumberOfNode; ++i) {
        rAIWayPoint::Node* node = way->mpNodeTable[i];
        if (!node)
            continue;
        const KxVector3 p = mpWayPoint->mUseMatrix ? mpWayPoint->mMatrix.transformPoint(node->mPos) : node->mPos;
        // The array has room for the nodes the network had when the pick
        // was made; a network that grew since adds no more.
        if (inside(region->mAABB, p) && mRefNodeNum < mRefNodeCapacity)
            mpRefNode[mRefNodeNum++] = node;
    }
    return way->mNumberOfNode;
}

bool cAISvPositionPick::pickPoints(Result* result, PointEvaluaterList* list, void* user, int32_t maxUseLevel,
                                   bool sortResult)
{
    if (!mpWayPoint)
        return false;
    if (result->mCapacity < mRefNodeCapacity)
        result->setCapacity(mRefNodeCapacity);
    else
        result->mResultNum = 0;
    list->buildChains();
    for (PointFilter* f = list->mpFirstActiveFilter; f; f = f->mpNextFilter)
        f->prepare(user);
    for (PointEvaluater* e = list->mpFirstActiveEvaluater; e; e = e->mpNextEvaluater)
        e->prepare(user);

    auto placed = [this](const KxVector4& p) {
        const KxVector3 q{p.x, p.y, p.z};
        return KxVector4{mpWayPoint->mUseMatrix ? mpWayPoint->mMatrix.transformPoint(q) : q, 0.0f};
    };
    for (uint32_t i = 0; i < mRefNodeNum && result->mResultNum < result->mCapacity; ++i) {
        rAIWayPoint::Node* node = mpRefNode[i];
        if (!node || int64_t(getUseLevel(node->mID)) > int64_t(maxUseLevel))
            continue;
        NodeRecord record;
        mpWayPoint->getNodeRecord(&record, node);
        record.mPos = placed(record.mPos);
        bool pass = true;
        for (PointFilter* f = list->mpFirstActiveFilter; f && pass; f = f->mpNextFilter)
            pass = f->test(record, user);
        if (!pass)
            continue;
        Result::Record& out = result->mpRecord[result->mResultNum++];
        out.mpNode = node;
        out.mpExpandInfo = record.mpExpandInfo;
        out.mPos = record.mPos;
    }

    for (uint32_t i = 0; i < result->mResultNum; ++i) {
        Result::Record& out = result->mpRecord[i];
        NodeRecord record;
        mpWayPoint->getNodeRecord(&record, out.mpNode);
        record.mPos = {out.mPos.x, out.mPos.y, out.mPos.z, 0.0f};
        // Scores wrap as 32-bit sums rather than overflow.
        uint32_t score = 0;
        for (PointEvaluater* e = list->mpFirstActiveEvaluater; e; e = e->mpNextEvaluater)
            score += uint32_t(e->evaluate(record, user)) * uint32_t(e->mWeight);
        out.mScore = int32_t(score);
    }
    if (sortResult)
        result->sortByScore();
    return true;
}

void cAISvPositionPick::clearUsers()
{
    for (uint32_t i = 0; i < mUserNum; ++i)
        delete mUserInfo[i];
    mUserNum = 0;
}

bool cAISvPositionPick::setUserCapacity(uint32_t n)
{
    clearUsers();
    nAI::freeArray(DTI(), mUserInfo);
    mUserInfo = nullptr;
    mUserCapacity = 0;
    if (n == 0)
        return true;
    mUserInfo = static_cast<UserInfo**>(nAI::allocArray(DTI(), std::size_t(n) * sizeof(UserInfo*)));
    if (!mUserInfo)
        return false;
    std::fill_n(mUserInfo, n, nullptr);
    mUserCapacity = n;
    return true;
}

cAISvPositionPick::UserInfo* cAISvPositionPick::addUser(void* user)
{
    if (mUserNum >= mUserCapacity)
        return nullptr;
    auto* info = new UserInfo;
    if (!info)
        return nullptr;
    info->mpUser = user;
    lock();
    mUserInfo[mUserNum++] = info;
    unlock();
    return info;
}

void cAISvPositionPick::removeUser(void* user)
{
    lock();
    for (uint32_t i = 0; i < mUserNum; ++i) {
        if (mUserInfo[i]->mpUser != user)
            continue;
        delete mUserInfo[i];
        mUserInfo[i] = mUserInfo[mUserNum - 1];
        mUserInfo[--mUserNum] = nullptr;
        break;
    }
    unlock();
}

bool cAISvPositionPick::lockAuthority(void* user)
{
    if (mpAuthorityUser && mpAuthorityUser != user)
        return false;
    mpAuthorityUser = user;
    return true;
}

bool cAISvPositionPick::lockAuthoritySafe(void* user)
{
    lock();
    const bool locked = lockAuthority(user);
    unlock();
    return locked;
}

bool cAISvPositionPick::unlockAuthority(void* user)
{
    if (!mpAuthorityUser || mpAuthorityUser != user)
        return false;
    mpAuthorityUser = nullptr;
    return true;
}
