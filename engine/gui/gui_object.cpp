#include "engine/gui/gui_object.h"

#include <algorithm>
#include <cmath>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_obj_root.h"
#include "engine/gui/gui_system.h"

KX_DTI_DEFINE_ABSTRACT(cGUIObject, KxObject, 0, KxDTI::FLAG_ABSTRACT)

namespace {

constexpr uint32_t kWorkAlign = 16;
constexpr uint16_t kMaxPriority = 0xFFFF;

bool isEventTrack(const nGUI::AnimTrack& track)
{
    return track.mKind == nGUI::VALUE_EVENT || track.mKind == nGUI::VALUE_EVENT_NO_VALUE;
}

bool hasKeyAt(const nGUI::AnimTrack& track, int32_t frame)
{
    for (uint32_t k = 0; k < track.mKeyNum; ++k)
        if (int64_t(track.mpKeys[k].getFrame()) == frame)
            return true;
    return false;
}

} // namespace

cGUIObject::~cGUIObject()
{
    for (cGUIObject* child = mpChild; child;) {
        cGUIObject* next = child->mpNext;
        delete child;
        child = next;
    }
}

void cGUIObject::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_U32>(this, "mId", mId, KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &cGUIObject::getVisibleValue, &cGUIObject::setVisibleValue>(this, "Visible"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &cGUIObject::getPriorityValue, &cGUIObject::setPriority>(this, "Priority"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &cGUIObject::getLoop, &cGUIObject::setLoop>(this, "Loop"));
    list->addProperty(P::accessor<P::TYPE_U32, &cGUIObject::getLoopStartFrame, &cGUIObject::setLoopStartFrame>(
        this, "LoopStartFrame"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &cGUIObject::getFixFrame, &cGUIObject::setFixFrame>(this, "FixFrame"));
}

void cGUIObject::reset()
{
    mFlags |= FLAG_TRANSFORM_CHANGED;
    mFrame = -1.0f;
}

void cGUIObject::applyCreationValues()
{
    if (mpRecord && mpLayout)
        for (uint32_t i = 0; i < mpRecord->mValueNum; ++i)
            if (const rGUI::Value* value = mpLayout->getValue(mpRecord->mFirstValue + i))
                applyValueEntry(*value);
    if (mpParent)
        mpParent->mFlags |= FLAG_SORT_CHILDREN;
}

void cGUIObject::update(float) {}

void cGUIObject::setMatrix(const KxMatrix44& parent)
{
    mWorld = parent;
}

void cGUIObject::setResolutionAdjust(uint32_t mode)
{
    mResolutionAdjust = uint8_t(mode & 0xF);
    for (cGUIObject* child = mpChild; child; child = child->mpNext)
        child->setResolutionAdjust(mode);
}

void* cGUIObject::allocWork(uint32_t size)
{
    if (size == 0)
        return nullptr;
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::GUI)->allocate(size, kWorkAlign);
}

void cGUIObject::freeWork(void* block)
{
    if (block)
        KxAllocator::getCategoryAllocator(KxMemoryAllocator::GUI)->free(block);
}

cGUIObject* cGUIObject::findObject(uint32_t id)
{
    if (mId == id)
        return this;
    for (cGUIObject* child = mpChild; child; child = child->mpNext)
        if (cGUIObject* found = child->findObject(id))
            return found;
    return nullptr;
}

cGUIObject* cGUIObject::getTop()
{
    cGUIObject* top = this;
    while (top->mpParent)
        top = top->mpParent;
    return top;
}

cGUIObjRoot* cGUIObject::getRoot()
{
    cGUIObject* top = getTop();
    return top->getDTI()->isKindOf(&cGUIObjRoot::DTI()) ? static_cast<cGUIObjRoot*>(top) : nullptr;
}

void cGUIObject::markDrawListDirty()
{
    if (cGUIObjRoot* root = getRoot())
        root->setDirty(cGUIObjRoot::DIRTY_DRAW_LIST);
}

void cGUIObject::setVisible(bool on)
{
    if (on == isVisible())
        return;
    if (on) {
        mFlags |= FLAG_VISIBLE;
    } else {
        mFlags &= ~FLAG_VISIBLE;
        onHideTree();
    }
    markDrawListDirty();
}

void cGUIObject::onHideTree()
{
    onHide();
    for (cGUIObject* child = mpChild; child; child = child->mpNext)
        child->onHideTree();
}

void cGUIObject::setPriority(uint32_t priority)
{
    const uint16_t stored = priority > kMaxPriority ? kMaxPriority : uint16_t(priority);
    if (stored == mPriority)
        return;
    mPriority = stored;
    if (mpParent)
        mpParent->mFlags |= FLAG_SORT_CHILDREN;
}

void cGUIObject::setFrame(float frame, uint32_t mode)
{
    if (mode == FRAME_UNLESS_FIXED) {
        if (mFlags & FLAG_FIX_FRAME)
            return;
    } else if (mode != FRAME_FORCE) {
        return;
    }
    if ((mFlags & FLAG_LOOP) && frame > float(mLoopEndFrame) + 1.0f)
        frame = std::fmod(frame, float(mLoopEndFrame) + 1.0f) + float(mLoopStartFrame);
    if (frame == mFrame)
        return;
    mFrame = frame;
    const int32_t whole = nGUI::toInt(frame);
    for (uint32_t i = 0; i < mBindingNum; ++i) {
        Binding& b = mpBindings[i];
        if (!b.mPlayback.mpTrack)
            continue;
        if (isEventTrack(*b.mPlayback.mpTrack) && !hasKeyAt(*b.mPlayback.mpTrack, whole))
            continue;
        nGUI::applyTrack(frame, -1.0f, b.mPlayback, true);
    }
    mFlags |= FLAG_FRAME_SET;
}

uint32_t cGUIObject::countChildren(bool all) const
{
    uint32_t n = 0;
    for (const cGUIObject* child = mpChild; child; child = child->mpNext)
        n += 1 + (all ? child->countChildren(true) : 0);
    return n;
}

KxAABB cGUIObject::getBounds() const
{
    const KxVector3 at(mWorld.m[3][0], mWorld.m[3][1], mWorld.m[3][2]);
    return {at, at};
}

KxAABB cGUIObject::getTreeBounds() const
{
    KxAABB box = getBounds();
    for (const cGUIObject* child = mpChild; child; child = child->mpNext) {
        if (!child->isVisible())
            continue;
        const KxAABB c = child->getTreeBounds();
        const bool empty = c.minpos.x == 0.0f && c.minpos.y == 0.0f && c.minpos.z == 0.0f && c.maxpos.x == 0.0f &&
                           c.maxpos.y == 0.0f && c.maxpos.z == 0.0f;
        if (empty)
            continue;
        box.minpos = KxVector3(std::min(box.minpos.x, c.minpos.x), std::min(box.minpos.y, c.minpos.y),
                               std::min(box.minpos.z, c.minpos.z));
        box.maxpos = KxVector3(std::max(box.maxpos.x, c.maxpos.x), std::max(box.maxpos.y, c.maxpos.y),
                               std::max(box.maxpos.z, c.maxpos.z));
    }
    return box;
}

void cGUIObject::setFirstChild(cGUIObject* child)
{
    mpChild = child;
    if (child)
        child->mpParent = this;
}

void cGUIObject::setNextSibling(cGUIObject* next)
{
    mpNext = next;
    if (next)
        next->mpParent = mpParent;
}

void cGUIObject::setBindings(const rGUI::Object* record, Binding* bindings)
{
    mpRecord = record;
    mpBindings = bindings;
    mBindingNum = 0;
    if (record && bindings)
        for (uint32_t i = 0; i < record->mSlotNum; ++i)
            bindings[i].mpTarget = this;
}

void cGUIObject::applyValueEntry(const rGUI::Value& value)
{
    const sGUI* gui = sGUI::mpInstance;
    if (!gui)
        return;
    const sGUI::PropertyHandle* handle =
        sGUI::findPropertyHandle(sGUI::findClassEntry(gui->getObjectCache(), getDTI()->getID()), value.mpName);
    if (handle)
        nGUI::applyValue(handle->bind(this), value.mRecord);
}

void cGUIObject::bindTrack(uint32_t slot, const rGUI::Track& track)
{
    if (!mpRecord || slot >= mpRecord->mSlotNum)
        return;
    Binding& b = mpBindings[slot];
    b.mPlayback = {};
    b.mProperty = {};
    const sGUI* gui = sGUI::mpInstance;
    const sGUI::PropertyHandle* handle =
        gui ? sGUI::findPropertyHandle(sGUI::findClassEntry(gui->getObjectCache(), b.mpTarget->getDTI()->getID()),
                                       track.mpName)
            : nullptr;
    if (!handle)
        return;
    b.mProperty = handle->bind(b.mpTarget);
    b.mPlayback.mpTrack = &track.mTrack;
    b.mPlayback.mKeyIndex = 0;
    b.mPlayback.mpProperty = &b.mProperty;
    nGUI::applyTrack(0.0f, 0.0f, b.mPlayback, false);
}

void cGUIObject::sortChildren()
{
    // Stable: a bubble sort over the sibling chain swaps only strict
    // inversions.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        cGUIObject** link = &mpChild;
        while (*link && (*link)->mpNext) {
            cGUIObject* a = *link;
            cGUIObject* b = a->mpNext;
            if (b->mPriority < a->mPriority) {
                a->mpNext = b->mpNext;
                b->mpNext = a;
                *link = b;
                swapped = true;
            }
            link = &(*link)->mpNext;
        }
    }
    mFlags &= ~FLAG_SORT_CHILDREN;
}
