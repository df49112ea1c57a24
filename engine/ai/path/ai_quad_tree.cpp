#include "engine/ai/path/ai_quad_tree.h"

#include "engine/math/geometry/geom_aabb.h"

KX_DTI_DEFINE(cAITreeBase, cAITask, 0, 0)
KX_DTI_DEFINE_RECORD(cAITreeBase::Node, "cAITreeBase::Node", KxObject, 0, 0, KxDTIFor<cAITreeBase::Node>)
KX_DTI_DEFINE(cAIQuadTree, cAITreeBase, 0, 0)

namespace {

// Index of a distance d along an axis of the given size split in n cells.
// A box without extent on the axis, or a point before its start (or NaN),
// gives 0; a point on or past the far border the last cell.
uint32_t axisIndex(float d, float size, uint32_t n)
{
    if (!(size > 0.0f) || !(d > 0.0f))
        return 0;
    if (d >= size)
        return n - 1;
    const float index = d / (size / static_cast<float>(n));
    if (!(index < static_cast<float>(n)))
        return n - 1;
    return static_cast<uint32_t>(index);
}

uint32_t interleave(uint32_t ix, uint32_t iz)
{
    uint32_t code = 0;
    for (uint32_t bit = 0; bit < 16; ++bit) {
        code |= ((ix >> bit) & 1u) << (2 * bit);
        code |= ((iz >> bit) & 1u) << (2 * bit + 1);
    }
    return code;
}

} // namespace

// ---- Cells ----

cAITreeBase::Node::~Node()
{
    for (uint32_t i = 0; mpEntry && i < mNumberOfEntry; ++i)
        mpEntry[i].mpObject = nullptr;
    nAI::freeArray(cAITreeBase::DTI(), mpEntry);
    mpEntry = nullptr;
    mNumberOfEntry = 0;
}

bool cAITreeBase::Node::setEntryCount(uint32_t k)
{
    if (k == 0)
        return true;
    auto* entries = static_cast<Entry*>(nAI::allocArray(cAITreeBase::DTI(), std::size_t(k) * sizeof(Entry)));
    if (!entries)
        return false;
    for (uint32_t i = 0; i < k; ++i)
        entries[i] = Entry{0, nullptr};
    nAI::freeArray(cAITreeBase::DTI(), mpEntry);
    mpEntry = entries;
    mNumberOfEntry = k;
    return true;
}

// ---- Tree base ----

cAITreeBase::~cAITreeBase()
{
    releaseNodes();
}

void cAITreeBase::releaseNodes()
{
    nAI::deleteArray(DTI(), mpNode, mNodeNum);
    mNodeNum = 0;
}

void cAITreeBase::allocNodes(uint32_t count)
{
    releaseNodes();
    mpNode = nAI::newArray<Node>(DTI(), count);
    mNodeNum = mpNode ? count : 0;
}

// ---- Quad tree ----

void cAIQuadTree::setBox(const KxGeomAABB* box, uint32_t levels, uint8_t kind)
{
    mLevelNum = static_cast<uint8_t>(levels);
    mResolution = levels >= 1 && levels <= kMaxLevels ? static_cast<uint8_t>(1u << (levels - 1)) : 0;
    mOrigin = box ? box->mAABB.minpos : KxVector3();
    mSize = box ? box->mAABB.maxpos - box->mAABB.minpos : KxVector3();
    mKind = kind;
}

void cAIQuadTree::initByDepth(const KxGeomAABB* box, uint32_t levels, uint8_t kind)
{
    uint32_t count = 0;
    for (uint32_t k = 0; k < levels && levels <= kMaxLevels; ++k)
        count += 1u << (2 * k);
    init(box, levels, count, kind);
}

void cAIQuadTree::init(const KxGeomAABB* box, uint32_t levels, uint32_t cellCount, uint8_t kind)
{
    setBox(box, levels, kind);
    releaseNodes();
    if (levels <= kMaxLevels && cellCount)
        allocNodes(cellCount);
}

cAIQuadTree* cAIQuadTree::copyOf(const cAIQuadTree& source, const std::function<void*(const void*)>& object)
{
    auto* tree = new cAIQuadTree;
    KxGeomAABB box;
    source.getBox(&box);
    tree->init(&box, source.getLevelNum(), source.getNodeNum(), 1);
    for (uint32_t i = 0; i < source.getNodeNum() && i < tree->getNodeNum(); ++i) {
        const Node* from = source.getNode(i);
        Node* to = tree->getNode(i);
        if (!from->mNumberOfEntry || !to->setEntryCount(from->mNumberOfEntry))
            continue;
        for (uint32_t j = 0; j < from->mNumberOfEntry; ++j) {
            to->mpEntry[j].mValue = from->mpEntry[j].mValue;
            to->mpEntry[j].mpObject = object(from->mpEntry[j].mpObject);
        }
    }
    return tree;
}

KxGeomAABB* cAIQuadTree::getBox(KxGeomAABB* out) const
{
    if (!out)
        return out;
    out->mAABB.minpos = mOrigin;
    out->mAABB.maxpos = mOrigin + mSize;
    return out;
}

uint32_t cAIQuadTree::getCellCode(const KxVector3* point) const
{
    const uint32_t n = mResolution;
    if (!point || n == 0)
        return 0;
    const uint32_t ix = axisIndex(point->x - mOrigin.x, mSize.x, n);
    const uint32_t iz = axisIndex(point->z - mOrigin.z, mSize.z, n);
    return interleave(ix, iz);
}

cAITreeBase::Node* cAIQuadTree::getCell(uint32_t level, const KxVector3* point) const
{
    if (level >= mLevelNum || mResolution == 0)
        return nullptr;
    const uint32_t first = ((1u << (2 * level)) - 1) / 3;
    const uint32_t index = first + (getCellCode(point) >> (2 * (mLevelNum - level) - 2));
    return getNode(index);
}
