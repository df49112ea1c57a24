#include "engine/ai/path/ai_sv_open_field.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/ai/navdata/ai_way_point.h"
#include "engine/ai/path/ai_quad_tree.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/archive.h"
#include "engine/framework/coord.h"
#include "engine/framework/resource_system.h"
#include "engine/math/geometry/geom_aabb.h"

KX_DTI_DEFINE(cAISvOpenField, cAIService, 0, 0)

namespace {

// Most leading zeros a block name takes.
constexpr uint32_t kMaxZeros = 7;
constexpr float kEmptyBound = 3.40282e38f;

// f truncated towards zero, saturated into 32 bits (NaN to the low end).
int64_t truncSaturated(float f)
{
    if (!(f > -2147483648.0f))
        return INT32_MIN;
    if (f >= 2147483647.0f)
        return INT32_MAX;
    return int64_t(f);
}

uint32_t digitsOf(uint64_t n)
{
    uint32_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// The zeros that pad n to at least digit digits (at most kMaxZeros).
std::string zerosFor(uint64_t n, uint32_t digit)
{
    const uint32_t digits = digitsOf(n);
    return std::string(digit > digits ? std::min(digit - digits, kMaxZeros) : 0, '0');
}

} // namespace

cAISvOpenField::cAISvOpenField() = default;

cAISvOpenField::~cAISvOpenField()
{
    freeWindow();
    setLayout(nullptr);
}

void cAISvOpenField::registerProperties(KxPropertyList* list)
{
    cAIService::registerProperties(list);
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_U32, &cAISvOpenField::getDivision, &cAISvOpenField::setDivision>(
            this, "Division"));
}

void cAISvOpenField::moveWorldOffset(const KxVector3* delta, const KxVector3*)
{
    mOriginOffset += *delta;
}

void cAISvOpenField::setLayout(rAIOpenFieldLayout* layout)
{
    if (layout)
        layout->addRef();
    if (mpLayout)
        mpLayout->release();
    mpLayout = layout;
}

// ---- Window ----

void cAISvOpenField::freeWindow()
{
    if (mLinked)
        unlinkAll();
    releaseRequests();
    for (uint32_t i = 0; mpCell && i < mNumberOfCell; ++i)
        nAI::freeArray(DTI(), mpCell[i].mpLink);
    nAI::deleteArray(DTI(), mpCell, mNumberOfCell);
    nAI::deleteArray(DTI(), mpWayPathFinding, mNumberOfCell);
    nAI::freeArray(DTI(), mpRequestWay);
    nAI::freeArray(DTI(), mpRequestArchive);
    mpRequestWay = nullptr;
    mpRequestArchive = nullptr;
    mNumberOfCell = mWindowWidth = mWindowHalf = 0;
    mCenterBlock = -1;
}

bool cAISvOpenField::setWindow(uint32_t width)
{
    freeWindow();
    if (width % 2 == 0 || width * width > kMaxCells)
        return false;
    const uint32_t cells = width * width;
    const uint32_t requests = 2 * width - 1;
    mpCell = nAI::newArray<Cell>(DTI(), cells);
    mpWayPathFinding = nAI::newArray<cAISvWayPathFinding>(DTI(), cells);
    mpRequestWay = static_cast<rAIWayPoint**>(nAI::allocArray(DTI(), requests * sizeof(rAIWayPoint*)));
    mpRequestArchive = static_cast<rArchive**>(nAI::allocArray(DTI(), requests * sizeof(rArchive*)));
    if (!mpCell || !mpWayPathFinding || !mpRequestWay || !mpRequestArchive) {
        nAI::deleteArray(DTI(), mpCell, cells);
        nAI::deleteArray(DTI(), mpWayPathFinding, cells);
        nAI::freeArray(DTI(), mpRequestWay);
        nAI::freeArray(DTI(), mpRequestArchive);
        mpRequestWay = nullptr;
        mpRequestArchive = nullptr;
        return false;
    }
    std::fill_n(mpRequestWay, requests, nullptr);
    std::fill_n(mpRequestArchive, requests, nullptr);
    mWindowWidth = width;
    mNumberOfCell = cells;
    mWindowHalf = (width - 1) / 2;
    setDivision(mDivision);
    return true;
}

void cAISvOpenField::setDivision(uint32_t division)
{
    // The records are about to go: no graph may keep one.
    if (mLinked)
        unlinkAll();
    mDivision = division;
    const uint32_t w = mWindowWidth;
    for (uint32_t i = 0; mpCell && i < mNumberOfCell; ++i) {
        Cell& cell = mpCell[i];
        cell.mBlock = 0;
        cell.mpService = nullptr;
        nAI::freeArray(DTI(), cell.mpLink);
        cell.mpLink = nullptr;
        cell.mNumberOfLink = 0;
        const uint32_t row = i / w, column = i % w;
        const bool rowEdge = row == 0 || row == w - 1;
        const bool columnEdge = column == 0 || column == w - 1;
        const int64_t d = division;
        const int64_t count = rowEdge && columnEdge ? 10 * d - 5 : rowEdge || columnEdge ? 15 * d - 8 : 20 * d - 12;
        const uint32_t n = uint32_t(std::clamp<int64_t>(count, 0, 0xFFFF));
        if (n == 0)
            continue;
        cell.mpLink = static_cast<cAIGraph::Link*>(nAI::allocArray(DTI(), n * sizeof(cAIGraph::Link)));
        if (!cell.mpLink)
            continue;
        for (uint32_t k = 0; k < n; ++k)
            cell.mpLink[k] = {nullptr, 0.0f, nullptr, 0, 1, 0, 0};
        cell.mNumberOfLink = uint16_t(n);
    }
}

int32_t cAISvOpenField::getNeighbour(uint32_t cell, uint32_t direction) const
{
    const int64_t w = mWindowWidth;
    if (cell >= mNumberOfCell || direction > DIR_DOWN_RIGHT || direction == DIR_SELF)
        return -1;
    const int64_t row = cell / w + int64_t(direction / 3) - 1;
    const int64_t column = cell % w + int64_t(direction % 3) - 1;
    if (row < 0 || row >= w || column < 0 || column >= w)
        return -1;
    return int32_t(row * w + column);
}

uint32_t cAISvOpenField::clampCenter(uint32_t block) const
{
    const uint32_t f = mpLayout ? mpLayout->mFieldWidth : 0;
    const uint32_t h = mWindowHalf;
    if (f == 0)
        return block;
    auto clampInto = [h](int64_t v, int64_t size) { return std::max<int64_t>(h, std::min<int64_t>(v, size - 1 - h)); };
    const int64_t column = clampInto(block % f, f);
    const int64_t row = clampInto(block / f, mpLayout->mFieldHeight);
    return uint32_t(row * f + column);
}

bool cAISvOpenField::hasBlock(int32_t block) const
{
    for (uint32_t i = 0; mpCell && i < mNumberOfCell; ++i)
        if (mpCell[i].mBlock == block)
            return true;
    return false;
}

int64_t cAISvOpenField::blockAt(int64_t center, uint32_t cell) const
{
    const int64_t f = mpLayout ? mpLayout->mFieldWidth : 0;
    const int64_t h = mWindowHalf;
    return center + (int64_t(cell / mWindowWidth) - h) * f + (int64_t(cell % mWindowWidth) - h);
}

int32_t cAISvOpenField::directionOf(int64_t step) const
{
    const int64_t f = mpLayout ? mpLayout->mFieldWidth : 0;
    const int64_t steps[9] = {-f - 1, -f, -f + 1, -1, 0, 1, f - 1, f, f + 1};
    for (int32_t u = 0; u < 9; ++u)
        if (u != DIR_SELF && step == steps[u])
            return u;
    return -1;
}

bool cAISvOpenField::inRange(int64_t column, int64_t row) const
{
    if (!mLimitRange)
        return true;
    const int64_t columnOffset = mpLayout ? mpLayout->mColumnOffset : 0;
    const int64_t rowOffset = mpLayout ? mpLayout->mRowOffset : 0;
    return std::llabs(column + columnOffset - mRangeColumn) < mRange &&
           std::llabs(row + rowOffset - mRangeRow) < mRange;
}

// ---- Names and loads ----

bool cAISvOpenField::makeWayName(uint32_t block, KxString* out) const
{
    if (!mpLayout || mpLayout->mFieldWidth == 0)
        return false;
    const rAIOpenFieldLayout& l = *mpLayout;
    char text[kMaxName + 1];
    if (l.mTwoIndex) {
        const uint64_t row = block / l.mFieldWidth + uint64_t(l.mRowOffset);
        const uint64_t column = block % l.mFieldWidth + uint64_t(l.mColumnOffset);
        std::snprintf(text, sizeof(text), "%s%s%llu%s%s%llu%s", l.mNameHead.getText(), zerosFor(row, l.mDigit).c_str(),
                      static_cast<unsigned long long>(row), l.mNameMiddle.getText(), zerosFor(column, l.mDigit).c_str(),
                      static_cast<unsigned long long>(column), l.mNameTail.getText());
    } else {
        const uint64_t number = uint64_t(block) + l.mColumnOffset;
        std::snprintf(text, sizeof(text), "%s%s%llu%s", l.mNameHead.getText(), zerosFor(number, l.mDigit).c_str(),
                      static_cast<unsigned long long>(number), l.mNameMiddle.getText());
    }
    *out = text;
    return true;
}

bool cAISvOpenField::makeArchiveName(uint32_t block, KxString* out) const
{
    if (!mpLayout || mpLayout->mFieldWidth == 0)
        return false;
    const rAIOpenFieldLayout& l = *mpLayout;
    if (!l.mTwoIndex)
        return makeWayName(block, out);
    const char* head = l.mNameHead.getText();
    const char* slash = std::strrchr(head, '\\');
    const uint64_t row = block / l.mFieldWidth + uint64_t(l.mRowOffset);
    const uint64_t column = block % l.mFieldWidth + uint64_t(l.mColumnOffset);
    char text[kMaxName + 1];
    // One separator between the folder and the head's last part (which
    // keeps its own backslash): the loader opens no doubled separator.
    const char* part = slash ? slash : head;
    std::snprintf(text, sizeof(text), "%s%s%s%s%llu%s%s%llu%s", mArchiveFolder.getText(), part[0] == '\\' ? "" : "\\",
                  part, zerosFor(row, l.mDigit).c_str(), static_cast<unsigned long long>(row), l.mNameMiddle.getText(),
                  zerosFor(column, l.mDigit).c_str(), static_cast<unsigned long long>(column), l.mNameTail.getText());
    *out = text;
    return true;
}

cResource* cAISvOpenField::loadBlock(uint32_t block, uint32_t flags) const
{
    KxString name;
    if (!sResource::mpInstance || !(mUseArchive ? makeArchiveName(block, &name) : makeWayName(block, &name)))
        return nullptr;
    const KxDTI& type = mUseArchive ? rArchive::DTI() : rAIWayPoint::DTI();
    return sResource::mpInstance->getResource(&type, name.getText(), flags);
}

rAIWayPoint* cAISvOpenField::wayOf(cResource* resource) const
{
    if (!resource || !resource->isLoaded())
        return nullptr;
    if (mUseArchive)
        resource = static_cast<rArchive*>(resource)->getEntry(0);
    return resource && resource->isKindOf(&rAIWayPoint::DTI()) ? static_cast<rAIWayPoint*>(resource) : nullptr;
}

void cAISvOpenField::loadWindow(uint32_t center)
{
    mNumberOfRequest = uint8_t(mNumberOfCell);
    for (uint32_t i = 0; i < mNumberOfCell; ++i) {
        const int64_t block = blockAt(center, i);
        cResource* resource =
            block >= 0 && block <= 0xFFFF ? loadBlock(uint32_t(block), sResource::FLAG_LOAD_NOW) : nullptr;
        cAISvWayPathFinding& service = mpWayPathFinding[i];
        if (rAIWayPoint* way = wayOf(resource))
            service.build(way);
        if (service.mpGraph)
            service.mpGraph->mGraphIndex = i + uint32_t(block << kGraphBlockShift);
        mpCell[i].mpService = &service;
        mpCell[i].mBlock = uint16_t(block);
        if (resource)
            resource->release();
    }
    linkAll();
    mCenterBlock = int32_t(center);
}

uint32_t cAISvOpenField::leadingEdge(uint32_t direction, uint32_t* outCells) const
{
    const uint32_t w = mWindowWidth;
    uint32_t n = 0;
    auto row = [&](uint32_t r) {
        for (uint32_t k = 0; k < w; ++k)
            outCells[n++] = r * w + k;
    };
    auto column = [&](uint32_t c, uint32_t from, uint32_t to) {
        for (uint32_t r = from; r < to; ++r)
            outCells[n++] = r * w + c;
    };
    switch (direction) {
        case DIR_UP_LEFT:
            row(0), column(0, 1, w);
            break;
        case DIR_UP:
            row(0);
            break;
        case DIR_UP_RIGHT:
            row(0), column(w - 1, 1, w);
            break;
        case DIR_LEFT:
            column(0, 0, w);
            break;
        case DIR_RIGHT:
            column(w - 1, 0, w);
            break;
        case DIR_DOWN_LEFT:
            column(0, 0, w - 1), row(w - 1);
            break;
        case DIR_DOWN:
            row(w - 1);
            break;
        case DIR_DOWN_RIGHT:
            column(w - 1, 0, w - 1), row(w - 1);
            break;
        default:
            break;
    }
    return n;
}

void cAISvOpenField::request(uint32_t center, uint32_t direction)
{
    std::vector<uint32_t> cells(2 * mWindowWidth);
    const uint32_t n = leadingEdge(direction, cells.data());
    for (uint32_t k = 0; k < n; ++k) {
        const int64_t block = blockAt(center, cells[k]);
        cResource* resource =
            block >= 0 && block <= 0xFFFF ? loadBlock(uint32_t(block), sResource::FLAG_LOAD_QUEUED) : nullptr;
        mpRequestWay[k] = mUseArchive ? nullptr : static_cast<rAIWayPoint*>(resource);
        mpRequestArchive[k] = mUseArchive ? static_cast<rArchive*>(resource) : nullptr;
    }
    mNumberOfRequest = uint8_t(n);
}

uint32_t cAISvOpenField::requestCount() const
{
    // A whole-window load counts its cells, which hold no request slots.
    return mWindowWidth ? std::min<uint32_t>(mNumberOfRequest, 2 * mWindowWidth - 1) : 0;
}

bool cAISvOpenField::requestsDone() const
{
    for (uint32_t k = 0; k < requestCount(); ++k) {
        const cResource* r = mUseArchive ? static_cast<const cResource*>(mpRequestArchive[k])
                                         : static_cast<const cResource*>(mpRequestWay[k]);
        if (r && !(r->getState() & (cResource::STATE_FAILED | cResource::STATE_LOADED)))
            return false;
    }
    return true;
}

void cAISvOpenField::releaseRequests()
{
    for (uint32_t k = 0; k < requestCount(); ++k) {
        if (mpRequestWay && mpRequestWay[k])
            mpRequestWay[k]->release();
        if (mpRequestArchive && mpRequestArchive[k])
            mpRequestArchive[k]->release();
        if (mpRequestWay)
            mpRequestWay[k] = nullptr;
        if (mpRequestArchive)
            mpRequestArchive[k] = nullptr;
    }
    mNumberOfRequest = 0;
}

void cAISvOpenField::shift(uint32_t direction)
{
    const std::vector<Cell> old(mpCell, mpCell + mNumberOfCell);
    std::vector<bool> taken(mNumberOfCell, false);
    std::vector<uint32_t> leading(2 * mWindowWidth);
    const uint32_t n = leadingEdge(direction, leading.data());
    for (uint32_t i = 0; i < mNumberOfCell; ++i) {
        const int32_t from = getNeighbour(i, direction);
        if (from < 0)
            continue;
        mpCell[i].mBlock = old[uint32_t(from)].mBlock;
        mpCell[i].mpService = old[uint32_t(from)].mpService;
        taken[uint32_t(from)] = true;
    }
    // The services of the cells that left the window serve the leading edge.
    std::vector<cAISvWayPathFinding*> freed;
    for (uint32_t i = 0; i < mNumberOfCell; ++i)
        if (!taken[i])
            freed.push_back(old[i].mpService);
    const int64_t f = mpLayout ? mpLayout->mFieldWidth : 0;
    const int64_t steps[9] = {-f - 1, -f, -f + 1, -1, 0, 1, f - 1, f, f + 1};
    for (uint32_t k = 0; k < n && k < freed.size(); ++k) {
        Cell& cell = mpCell[leading[k]];
        cell.mBlock = uint16_t(int64_t(old[leading[k]].mBlock) + steps[direction]);
        cell.mpService = freed[k];
        if (!cell.mpService)
            continue;
        cResource* r = mUseArchive ? static_cast<cResource*>(mpRequestArchive[k]) : mpRequestWay[k];
        if (rAIWayPoint* way = wayOf(r))
            cell.mpService->build(way);
        else
            cell.mpService->clear();
    }
    for (uint32_t i = 0; i < mNumberOfCell; ++i)
        if (mpCell[i].mpService && mpCell[i].mpService->mpGraph)
            mpCell[i].mpService->mpGraph->mGraphIndex = i + (uint32_t(mpCell[i].mBlock) << kGraphBlockShift);
}

// ---- Links ----

cAIGraph::Node* cAISvOpenField::cellNode(int32_t cell, uint32_t i) const
{
    if (cell < 0 || uint32_t(cell) >= mNumberOfCell)
        return nullptr;
    const cAISvWayPathFinding* service = mpCell[cell].mpService;
    return service && service->mpGraph ? service->mpGraph->getNode(i) : nullptr;
}

template <class Visit>
void cAISvOpenField::forOuterLinks(Visit&& visit)
{
    for (uint32_t c = 0; mpCell && c < mNumberOfCell; ++c) {
        Cell& cell = mpCell[c];
        cAISvWayPathFinding* service = cell.mpService;
        if (!service || !service->mbBuilt || !service->mpGraph)
            continue;
        const uint32_t boundary = mpLayout ? mpLayout->getBoundaryNode(cell.mBlock) : 0;
        const uint32_t n = std::min(boundary, service->mpGraph->getNodeNum());
        uint32_t k = 0;
        for (uint32_t i = 0; i < n && i < service->mNodeNum; ++i) {
            const cAISvPathFinding::Node& object = service->mpNode[i];
            for (uint32_t j = 0; object.mpExtra && j < object.mNumberOfExtra; ++j) {
                const uint32_t word = object.mpExtra[j];
                const int32_t neighbour = getNeighbour(c, (word >> kOuterDirectionShift) & kOuterDirectionMask);
                if (neighbour < 0)
                    continue;
                // More outer links than records: the rest stay unlinked.
                if (k >= cell.mNumberOfLink)
                    break;
                visit(cell.mpLink[k++], service->mpGraph->getNode(i), cellNode(neighbour, word & kOuterNodeMask));
            }
        }
    }
}

void cAISvOpenField::linkAll()
{
    forOuterLinks([](cAIGraph::Link& record, cAIGraph::Node* node, cAIGraph::Node* target) {
        record.mpTarget = target;
        record.mCost = 1.0f;
        if (target)
            node->mpOwner->appendLink(node, &record);
    });
    uint32_t total = 0;
    for (uint32_t i = 0; mpWayPathFinding && i < mNumberOfCell; ++i) {
        cAIGraph* graph = mpWayPathFinding[i].mpGraph;
        if (!graph)
            continue;
        graph->mIndexBase = uint16_t(total);
        total += graph->getNodeNum();
    }
    mTotalNumberOfNode = total;
    mLinked = true;
}

void cAISvOpenField::unlinkAll()
{
    forOuterLinks([](cAIGraph::Link& record, cAIGraph::Node* node, cAIGraph::Node*) {
        node->mpOwner->removeLink(node, &record);
        record.mpTarget = nullptr;
        record.mCost = 0.0f;
    });
    mLinked = false;
}

void cAISvOpenField::reset()
{
    if (mLinked)
        unlinkAll();
    for (uint32_t i = 0; mpCell && i < mNumberOfCell; ++i) {
        mpCell[i].mBlock = 0;
        mpCell[i].mpService = nullptr;
    }
    mCenterBlock = -1;
    for (uint32_t i = 0; mpWayPathFinding && i < mNumberOfCell; ++i)
        mpWayPathFinding[i].clear();
    ++mResetCount;
}

// ---- Queries ----

cAIGraph::Node* cAISvOpenField::findNode(const KxVector3* position, uint32_t flag, bool inBounds)
{
    cAIGraph::Node* best = nullptr;
    float bestDistance = FLT_MAX;
    for (uint32_t c = 0; mpCell && c < mNumberOfCell; ++c) {
        cAISvWayPathFinding* service = mpCell[c].mpService;
        if (!service || !service->mbBuilt)
            continue;
        if (inBounds) {
            KxGeomAABB box;
            if (!service->mpQuadTree || !service->mpQuadTree->getBox(&box))
                continue;
            const KxAABB& b = box.mAABB;
            if (position->x < b.minpos.x || position->x > b.maxpos.x || position->y < b.minpos.y ||
                position->y > b.maxpos.y || position->z < b.minpos.z || position->z > b.maxpos.z)
                continue;
        }
        cAIGraph::Node* node = service->findNode(false, position, uint8_t(flag), service->mSearchDepth,
                                                 service->mSearchHeight, 0, 0, 0, 0);
        const auto* object = node ? static_cast<const cAISvPathFinding::Node*>(node->mpObject) : nullptr;
        if (!object)
            continue;
        const float d = (object->mCenter - *position).lengthSq();
        if (!best || d < bestDistance) {
            best = node;
            bestDistance = d;
        }
    }
    return best;
}

KxGeomAABB* cAISvOpenField::getBounds(KxGeomAABB* out) const
{
    out->mAABB.minpos = {kEmptyBound, kEmptyBound, kEmptyBound};
    out->mAABB.maxpos = {-kEmptyBound, -kEmptyBound, -kEmptyBound};
    for (uint32_t c = 0; mpCell && c < mNumberOfCell; ++c) {
        const cAISvWayPathFinding* service = mpCell[c].mpService;
        KxGeomAABB box;
        if (!service || !service->mbBuilt || !service->mpQuadTree || !service->mpQuadTree->getBox(&box))
            continue;
        KxAABB& u = out->mAABB;
        u.minpos = {std::min(u.minpos.x, box.mAABB.minpos.x), std::min(u.minpos.y, box.mAABB.minpos.y),
                    std::min(u.minpos.z, box.mAABB.minpos.z)};
        u.maxpos = {std::max(u.maxpos.x, box.mAABB.maxpos.x), std::max(u.maxpos.y, box.mAABB.maxpos.y),
                    std::max(u.maxpos.z, box.mAABB.maxpos.z)};
    }
    return out;
}

// ---- Step ----

void cAISvOpenField::update()
{
    if (!mpCenterUnit || !mpCell || !mpLayout || mpLayout->mFieldWidth == 0)
        return;
    const uint32_t state = mpCenterUnit->getState();
    if (state == cUnit::STATE_DYING || state == cUnit::STATE_DELETE) {
        mpCenterUnit = nullptr;
        return;
    }
    const KxVector4 world = mpCenterUnit->getWorldPos();
    KxVector3 p{world.x, world.y, world.z};
    if (!mAbsolutePos)
        p -= mOriginOffset;
    const KxVector3& origin = mGrid.getOrigin();
    const KxVector3& inverse = mGrid.getInvCellSize();
    const int64_t x = truncSaturated((p.x - origin.x) * inverse.x);
    const int64_t z = truncSaturated((p.z - origin.z) * inverse.z);
    if (x < 0 || z < 0 || x >= mGrid.getNx() || z >= mGrid.getNz())
        return;
    const uint32_t center = clampCenter(uint32_t(z * mGrid.getNx() + x));

    if (mCenterBlock < 0) {
        if (!inRange(x, z))
            return;
        loadWindow(center);
        return;
    }
    const int64_t target = mShiftPending ? mPendingBlock : int64_t(center);
    if (mCenterBlock == target)
        return;
    if (mShiftPending) {
        if (!requestsDone())
            return;
        unlinkAll();
        mShiftPending = false;
        mResetCount = 0;
        // Failed requests count as missing blocks.
        for (uint32_t k = 0; k < requestCount(); ++k) {
            if (mpRequestWay[k] && !mpRequestWay[k]->isLoaded()) {
                mpRequestWay[k]->release();
                mpRequestWay[k] = nullptr;
            }
            if (mpRequestArchive[k] && !mpRequestArchive[k]->isLoaded()) {
                mpRequestArchive[k]->release();
                mpRequestArchive[k] = nullptr;
            }
        }
        shift(mPendingDirection);
        releaseRequests();
        linkAll();
        mCenterBlock = mPendingBlock;
        return;
    }
    if (!inRange(x, z))
        return;
    const int32_t direction = directionOf(int64_t(center) - mCenterBlock);
    if (direction < 0) {
        reset();
        return;
    }
    request(center, uint32_t(direction));
    mPendingBlock = int32_t(center);
    mPendingDirection = uint32_t(direction);
    mShiftPending = true;
}
