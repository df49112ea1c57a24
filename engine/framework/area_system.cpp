#include "engine/framework/area_system.h"

#include <cstdio>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "platform/process.h"

KX_DTI_DEFINE(sArea, cSystem, 0, 0)
KX_DTI_DEFINE(sArea::AreaInfo, KxObject, 0, 0)

sArea* sArea::mpInstance = nullptr;

namespace {

constexpr const char kRootName[] = "AreaRoot";

void logLine(const char* what, const KxDTI* areaClass)
{
    char line[256];
    std::snprintf(line, sizeof(line), "sArea: %s: %s\n", areaClass ? areaClass->getName() : "(none)", what);
    platform::writeError(line);
}

// The live area's class is the path's class or derives from it.
bool isClassOrDerived(const KxDTI* live, const KxDTI* pathClass)
{
    for (const KxDTI* r = live; r; r = r->getParent()) {
        if (std::strcmp(r->getName() ? r->getName() : "", pathClass->getName()) == 0)
            return true;
    }
    return false;
}

cArea* createArea(const KxDTI* areaClass)
{
    KxObject* object = areaClass ? areaClass->createInstance() : nullptr;
    if (object && !object->isKindOf(&cArea::DTI())) {
        delete object;
        return nullptr;
    }
    return static_cast<cArea*>(object);
}

} // namespace

sArea::sArea()
{
    AreaInfo* root = getAreaInfo(&cArea::DTI());
    root->mName = kRootName;
    scan(&cArea::DTI());
    mpInstance = this;
}

sArea::~sArea()
{
    endFrom(0);
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sArea::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpArea", mpArea));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAreaPt", mAreaPt, 1));
}

// ---- Tree ----

void sArea::scan(const KxDTI* record)
{
    for (const KxDTI* child = record->getChild(); child; child = child->getNext()) {
        if (!child->isAbstract())
            addClass(child);
        scan(child);
    }
}

void sArea::addClass(const KxDTI* record)
{
    AreaInfo* node = getAreaInfo(record);
    cArea* area = createArea(record);
    if (!node || !area) {
        delete area;
        return;
    }
    node->mpClass = record;
    node->mName = area->getName();
    AreaInfo* parent = getAreaInfo(area->getParentArea());
    delete area;
    if (!parent)
        return;
    // A parent at or below the node itself would close a loop.
    for (const AreaInfo* p = parent; p; p = p->mpParent) {
        if (p == node) {
            logLine("parent area lies below the area itself; left out of the tree", record);
            return;
        }
    }
    node->mpParent = parent;
    if (!parent->mpChild) {
        parent->mpChild = node;
        return;
    }
    AreaInfo* last = parent->mpChild;
    while (last->mpNext)
        last = last->mpNext;
    last->mpNext = node;
    node->mpPrev = last;
}

sArea::AreaInfo* sArea::getAreaInfo(const KxDTI* areaClass)
{
    if (!areaClass)
        return nullptr;
    for (uint32_t i = 0; i < mNodeCount; ++i) {
        if (mNodes[i].mpClass == areaClass || areaClass->isSameClass(mNodes[i].mpClass))
            return &mNodes[i];
    }
    if (mNodeCount >= kMaxNodes) {
        logLine("the area table is full; the class gets no node", areaClass);
        return nullptr;
    }
    AreaInfo& node = mNodes[mNodeCount++];
    node.mpClass = areaClass;
    return &node;
}

// ---- Stack ----

void sArea::endFrom(uint32_t level)
{
    for (uint32_t i = mAreaPt; i-- > level;) {
        if (cArea* area = mpArea[i]) {
            area->end();
            delete area;
            mpArea[i] = nullptr;
        }
    }
    if (mAreaPt > level)
        mAreaPt = level;
}

void sArea::reset()
{
    endFrom(0);
    mpRequest = nullptr;
}

void sArea::move()
{
    for (uint32_t level = 0; level < kMaxDepth; ++level) {
        cArea* area = mpArea[level];
        if (!area)
            break;
        if (!area->mInit) {
            if (!area->prepare())
                break;
            area->start();
            area->mInit = true;
        }
        area->update();
    }
    if (mpRequest && (mAreaPt == 0 || (mpArea[mAreaPt - 1] && mpArea[mAreaPt - 1]->mInit))) {
        const KxDTI* request = mpRequest;
        mpRequest = nullptr;
        changeArea(request);
    }
}

void sArea::requestArea(const KxDTI* areaClass)
{
    mpRequest = areaClass;
}

void sArea::requestParentArea()
{
    if (mAreaPt >= 2 && mpArea[mAreaPt - 2])
        requestArea(mpArea[mAreaPt - 2]->getDTI());
}

void sArea::changeArea(const KxDTI* areaClass)
{
    AreaInfo* node = getAreaInfo(areaClass);
    if (!node)
        return;
    const KxDTI* path[kMaxDepth];
    uint32_t n = 0;
    for (AreaInfo* p = node; p && p != &mNodes[0]; p = p->mpParent) {
        if (n == kMaxDepth) {
            logLine("the area lies deeper than the area stack; not changed", areaClass);
            return;
        }
        ++n;
    }
    uint32_t level = n;
    for (AreaInfo* p = node; p && p != &mNodes[0]; p = p->mpParent)
        path[--level] = p->mpClass;

    uint32_t kept = 0;
    while (kept < n && kept < mAreaPt && isClassOrDerived(mpArea[kept]->getDTI(), path[kept]))
        ++kept;
    if (kept == mAreaPt && kept == n && kept > 0)
        --kept;
    endFrom(kept);
    for (level = kept; level < n; ++level) {
        cArea* area = createArea(path[level]);
        if (!area) {
            logLine("the area could not be created", path[level]);
            break;
        }
        area->mAreaPt = static_cast<int32_t>(level);
        mpArea[level] = area;
    }
    mAreaPt = level;
}

void sArea::reload()
{
    const KxDTI* classes[kMaxDepth];
    const uint32_t depth = mAreaPt;
    for (uint32_t i = 0; i < depth; ++i)
        classes[i] = mpArea[i]->getDTI();
    endFrom(0);
    for (uint32_t i = 0; i < depth; ++i) {
        cArea* area = createArea(classes[i]);
        if (!area)
            break;
        area->mAreaPt = static_cast<int32_t>(i);
        mpArea[i] = area;
        mAreaPt = i + 1;
    }
}

// ---- Tool menu ----

void sArea::requestNode(uint32_t node)
{
    if (node < mNodeCount)
        requestArea(mNodes[node].mpClass);
}

void sArea::addLeafCommands(KxPropertyList* menu, AreaInfo* node)
{
    using P = KxProperty;
    for (AreaInfo* child = node->mpChild; child; child = child->mpNext) {
        if (child->mpClass->isHidden())
            continue;
        if (child->mpChild) {
            addLeafCommands(menu, child);
            continue;
        }
        // The command carries its node; the node carries the class.
        const uint32_t index = static_cast<uint32_t>(child - mNodes);
        menu->addProperty(P::initEvent(this, P::TYPE_EVENT32, child->mName.getText(),
                                       P::eventFunction<&sArea::requestNode>(), index, 0x0A));
    }
}

void sArea::createMenuProperty(KxPropertyList* menu)
{
    using P = KxProperty;
    menu->addProperty(P::initEvent(this, P::TYPE_EVENT, "Reload", P::eventFunction<&sArea::reload>(), 0, 0x0A));
    addLeafCommands(menu, &mNodes[0]);
}
