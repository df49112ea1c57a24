#include "engine/ai/path/ai_astar.h"

#include <cstring>

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIAStar, cAIGraph, 0, 0)

cAIAStar::~cAIAStar()
{
    releaseSearch();
    clearPath();
}

void cAIAStar::registerProperties(KxPropertyList* list)
{
    cAIGraph::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mSecurityCost", mSecurityCost));
}

void cAIAStar::addJobs(cAITaskJobPrimList* list)
{
    list->append(cAITaskJobPrim::create<&cAIAStar::searchJob>(this));
}

uint32_t cAIAStar::makeKey(float cost)
{
    const float key = cost * 100.0f;
    if (!(key > 0.0f))
        return key == key ? 0 : UINT32_MAX;
    if (key >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(key);
}

uint32_t cAIAStar::indexOf(const Node* node) const
{
    if (!node)
        return mSearchNum;
    uint32_t index = node->mID;
    if (!mbAreaSearch)
        index += node->mpOwner ? node->mpOwner->mIndexBase : 0;
    return index < mSearchNum ? index : mSearchNum;
}

uint8_t cAIAStar::getState(uint32_t index) const
{
    return mpState && index < mSearchNum ? mpState[index] : uint8_t(STATE_UNVISITED);
}

void cAIAStar::releaseSearch()
{
    nAI::freeArray(DTI(), mpRecord);
    nAI::freeArray(DTI(), mpState);
    nAI::freeArray(DTI(), mpOpen);
    mpRecord = nullptr;
    mpState = nullptr;
    mpOpen = nullptr;
    mOpenCapacity = 0;
    mOpenCount = 0;
}

bool cAIAStar::allocSearch(uint32_t count)
{
    releaseSearch();
    mpRecord = static_cast<Record*>(nAI::allocArray(DTI(), std::size_t(count) * sizeof(Record)));
    mpOpen = static_cast<Record**>(nAI::allocArray(DTI(), std::size_t(count) * sizeof(Record*)));
    mpState = static_cast<uint8_t*>(nAI::allocArray(DTI(), count));
    if (!mpRecord || !mpOpen || !mpState) {
        releaseSearch();
        return false;
    }
    std::memset(static_cast<void*>(mpRecord), 0, std::size_t(count) * sizeof(Record));
    mOpenCapacity = count;
    mSearchNum = count;
    return true;
}

void cAIAStar::clearPath()
{
    nAI::deleteArray(KxObject::DTI(), mpPath, mPathNum);
    mPathNum = 0;
}

bool cAIAStar::setPath(cAIGraph::Node* const* nodes, uint32_t count)
{
    clearPath();
    auto* path = nAI::newArray<PathNode>(KxObject::DTI(), count);
    if (!path)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        path[i].mpNode = nodes[i];
    mpPath = path;
    mPathNum = count;
    return true;
}

bool cAIAStar::startSearch(Node* first, Node* second, uint32_t mode, bool reverse)
{
    Node* start = reverse ? first : second;
    Node* goal = reverse ? second : first;
    if (!first || (!reverse && !second))
        return false;
    // A node outside the arrays would index past them.
    mbAreaSearch = false;
    mSearchNum = mNodeNum;
    if (indexOf(start) >= mSearchNum || (goal && indexOf(goal) >= mSearchNum))
        return false;

    if (!allocSearch(mNodeNum))
        return false;
    std::memset(mpState, mode == MODE_RESTRICTED ? STATE_CLOSED : STATE_UNVISITED, mSearchNum);
    if (mode == MODE_RESTRICTED && mRestrictInit.isSet())
        mRestrictInit.mpFunction(mRestrictInit.mpUser, mpState, mpPath, mPathNum);
    open(start, goal);
    return true;
}

bool cAIAStar::selectAreas(Node* first, Node* second, Area** outFirst, Area** outSecond)
{
    Area* current = mpAreaRoot;
    Area* firstArea = nullptr;
    Area* secondArea = nullptr;
    bool descended = true;
    while (descended) {
        descended = false;
        firstArea = secondArea = nullptr;
        Link* link = current->mpChildLink;
        for (uint32_t i = 0; link && i < current->mNumberOfChildLink; ++i, link = link->mpNext) {
            auto* child = static_cast<Area*>(link->mpTarget);
            if (!child)
                continue;
            bool inFirst = false;
            bool inSecond = false;
            if (mAreaSelector.isSet() &&
                mAreaSelector.mpFunction(mAreaSelector.mpUser, first->mpObject, second->mpObject, &inFirst, &inSecond,
                                         child->mpObject)) {
                current = child;
                descended = true;
                break;
            }
            if (inFirst)
                firstArea = child;
            if (inSecond)
                secondArea = child;
        }
    }
    if (!firstArea || !secondArea)
        firstArea = secondArea = current;
    *outFirst = firstArea;
    *outSecond = secondArea;
    return true;
}

bool cAIAStar::startAreaSearch(Node* first, Node* second, Area* root)
{
    if (!first || !second || !root)
        return false;
    mbAreaSearch = true;
    mSearchNum = mAreaNum;
    mpAreaRoot = root;
    Area* firstArea = nullptr;
    Area* secondArea = nullptr;
    selectAreas(first, second, &firstArea, &secondArea);
    if (indexOf(firstArea) >= mSearchNum || indexOf(secondArea) >= mSearchNum)
        return false;
    if (!allocSearch(mAreaNum))
        return false;
    std::memset(mpState, STATE_UNVISITED, mSearchNum);
    open(secondArea, firstArea);
    return true;
}

void cAIAStar::open(Node* start, Node* goal)
{
    clearPath();
    mPathCost = 0.0f;
    mpGoal = goal;
    Record& record = mpRecord[indexOf(start)];
    record.mpNode = start;
    mpOpen[0] = &record;
    mOpenCount = 1;
    mpState[indexOf(start)] = STATE_OPEN;
}

void cAIAStar::insertOpen(Record* record)
{
    if (mOpenCount >= mOpenCapacity)
        return;
    uint32_t lo = 0;
    if (mOpenCount > 0) {
        uint32_t hi = mOpenCount;
        while (hi - lo > 1) {
            const uint32_t mid = (lo + hi) / 2;
            if (mpOpen[mid]->mKey > record->mKey)
                lo = mid;
            else
                hi = mid;
        }
        if (mpOpen[lo]->mKey > record->mKey)
            ++lo;
    }
    std::memmove(&mpOpen[lo + 1], &mpOpen[lo], std::size_t(mOpenCount - lo) * sizeof(Record*));
    mpOpen[lo] = record;
    ++mOpenCount;
}

bool cAIAStar::buildPath(Record* goal)
{
    uint32_t count = 0;
    for (Record* r = goal; r; r = r->mpParent)
        ++count;
    auto* path = nAI::newArray<PathNode>(KxObject::DTI(), count);
    if (!path)
        return false;
    uint32_t i = 0;
    for (Record* r = goal; r; r = r->mpParent, ++i) {
        path[i].mpNode = r->mpNode;
        path[i].mpLinkData = r->mpLinkData;
    }
    mpPath = path;
    mPathNum = count;
    return true;
}

uint32_t cAIAStar::searchStep()
{
    if (mOpenCount == 0) {
        releaseSearch();
        return mSearchResult = RESULT_NO_PATH;
    }
    Record* current = mpOpen[mOpenCount - 1];
    if (current->mpNode == mpGoal) {
        clearPath();
        buildPath(current);
        mPathCost = current->mCost;
        releaseSearch();
        return mSearchResult = RESULT_FOUND;
    }
    if (current->mEstimate > mSecurityCost) {
        releaseSearch();
        return mSearchResult = RESULT_GIVEN_UP;
    }
    --mOpenCount;
    Node* node = current->mpNode;
    mpState[indexOf(node)] = STATE_CLOSED;

    void* goalObject = mpGoal ? mpGoal->mpObject : nullptr;
    Link* link = node->mpLink;
    for (uint32_t linkIndex = 0; link && linkIndex < node->mNumberOfLink; ++linkIndex, link = link->mpNext) {
        Node* target = link->mpTarget;
        const uint32_t index = indexOf(target);
        if (index >= mSearchNum || mpState[index] == STATE_CLOSED || !nAI::isLinkEnabled(*link))
            continue;
        if (mLinkFilter.isSet() && !mLinkFilter.mpFunction(mLinkFilter.mpUser, hookObject(target), hookObject(node)))
            continue;
        if (mLinkIndexFilter.isSet() &&
            !mLinkIndexFilter.mpFunction(mLinkIndexFilter.mpUser, node->mpObject, linkIndex))
            continue;
        const float h = mHeuristic.mpUser && mHeuristic.mpFunction
                            ? mHeuristic.mpFunction(mHeuristic.mpUser, goalObject, target->mpObject)
                            : 0.0f;
        float g = link->mCost + current->mCost;
        if (mCostCallback.isSet())
            mCostCallback.mpFunction(mCostCallback.mpUser, hookObject(target), &g);
        Record& record = mpRecord[index];
        if (mpState[index] == STATE_OPEN) {
            if (record.mCost + record.mEstimate > g + h) {
                record.mpParent = current;
                record.mpLinkData = &link->mUserData;
                record.mCost = g;
                record.mEstimate = h;
                record.mKey = makeKey(g + h);
            }
            continue;
        }
        record.mpParent = current;
        record.mpLinkData = &link->mUserData;
        record.mpNode = target;
        record.mCost = g;
        record.mEstimate = h;
        record.mKey = makeKey(g + h);
        mpState[index] = STATE_OPEN;
        insertOpen(&record);
    }
    return mSearchResult = RESULT_SEARCHING;
}

void cAIAStar::searchJob()
{
    const uint32_t result = searchStep();
    if (result == RESULT_FOUND || result == RESULT_NO_PATH)
        finish();
}

void* cAIAStar::getNodeObject(uint32_t i, bool object) const
{
    if (!mpPath || i >= mPathNum || !mpPath[i].mpNode)
        return nullptr;
    return object ? mpPath[i].mpNode->mpObject : static_cast<void*>(mpPath[i].mpNode);
}
