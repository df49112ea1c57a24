#include "engine/gui/gui_obj_root.h"

#include <cmath>
#include <new>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_unit.h"

KX_DTI_DEFINE(cGUIObjRoot, cGUIObject, 0, 0)

namespace {

constexpr float kFrameLimit = 65535.0f;
constexpr uint32_t kPassBits =
    cGUIObject::FLAG_TRANSFORM_CHANGED | cGUIObject::FLAG_MATRIX_DONE | cGUIObject::FLAG_ANCESTOR_CHANGED;

// The event properties' names, one per count word.
constexpr const char* kEventNames[cGUIObjRoot::kEventNum] = {
    "Event00", "Event01", "Event02", "Event03", "Event04", "Event05", "Event06", "Event07",
    "Event08", "Event09", "Event10", "Event11", "Event12", "Event13", "Event14", "Event15",
};

} // namespace

cGUIObjRoot::~cGUIObjRoot()
{
    freeWork(mppObjects);
    mppObjects = nullptr;
    mObjectNum = 0;
    freeWork(mpWork);
    mpWork = nullptr;
    mpBindingStorage = nullptr;
    mpDrawList = nullptr;
}

void cGUIObjRoot::registerProperties(KxPropertyList* list)
{
    cGUIObject::registerProperties(list);
    // What the root inherits stays out of layouts.
    for (KxProperty* p = list->getHead(); p; p = p->mpNext)
        p->mAttr |= KX_PROP_READONLY;
    for (uint32_t i = 0; i < kEventNum; ++i)
        list->addProperty(KxProperty::initEvent(this, KxProperty::TYPE_EVENT32, kEventNames[i],
                                                KxProperty::eventFunction<&cGUIObjRoot::onEvent>(), i));
}

void cGUIObjRoot::onEvent(uint32_t argument)
{
    if (mpOwner)
        mpOwner->onObjectEvent(mOwnerInstance, mAnimationId, argument);
}

void cGUIObjRoot::setObjects(cGUIObject** objects, uint32_t count)
{
    mppObjects = objects;
    mObjectNum = count;
}

bool cGUIObjRoot::setupWork(const rGUI::Animation& animation)
{
    if (mpWork)
        return true;
    const uint32_t bindingBytes = animation.mBindingNum * uint32_t(sizeof(Binding));
    const uint32_t drawCapacity = animation.mDrawNum ? animation.mDrawNum * 2u + 1u : 0u;
    const uint32_t bytes = bindingBytes + drawCapacity * uint32_t(sizeof(DrawEntry));
    if (bytes == 0)
        return true;
    mpWork = allocWork(bytes);
    if (!mpWork)
        return false;
    auto* bytesAt = static_cast<uint8_t*>(mpWork);
    mpBindingStorage = animation.mBindingNum ? reinterpret_cast<Binding*>(bytesAt) : nullptr;
    for (uint32_t i = 0; i < animation.mBindingNum; ++i)
        new (&mpBindingStorage[i]) Binding();
    mBindingCapacity = animation.mBindingNum;
    if (drawCapacity) {
        mpDrawList = reinterpret_cast<DrawEntry*>(bytesAt + bindingBytes);
        for (uint32_t i = 0; i < drawCapacity; ++i)
            new (&mpDrawList[i]) DrawEntry();
        mDrawCapacity = drawCapacity;
    }
    return true;
}

void cGUIObjRoot::resetAll()
{
    for (uint32_t i = 0; i < mObjectNum; ++i)
        mppObjects[i]->reset();
}

void cGUIObjRoot::setSequence(uint32_t id)
{
    if (mpSequence && mpSequence->mId == id)
        return;
    const rGUI::Sequence* sequence = nullptr;
    uint32_t index = 0;
    for (uint32_t c = 0; mpLayout && c < mSequenceNum && !sequence; ++c) {
        const rGUI::Sequence* s = mpLayout->getSequence(mFirstSequence + c);
        if (s && s->mId == id) {
            sequence = s;
            index = c;
        }
    }
    if (!sequence) {
        mpSequence = nullptr;
        return;
    }
    for (uint32_t i = 0; i < mObjectNum; ++i) {
        cGUIObject* object = mppObjects[i];
        object->reset();
        object->applyCreationValues();
        const rGUI::Object* record = object->getRecord();
        const rGUI::ObjectSequence* entry =
            record ? mpLayout->getObjectSequence(record->mFirstObjectSequence + index) : nullptr;
        if (!entry) {
            object->setBindingNum(0);
            continue;
        }
        if (entry->mTrackNum)
            object->setFlags(FLAG_ANIMATED);
        else
            object->clearFlags(FLAG_ANIMATED);
        object->setLoop((entry->mFlags & 1) != 0);
        object->setFixFrame((entry->mFlags & 2) != 0);
        object->setLoopEndFrame(entry->mLoopEnd);
        object->setLoopStartFrame(entry->mLoopStart);
        for (uint32_t v = 0; v < entry->mValueNum; ++v)
            if (const rGUI::Value* value = mpLayout->getValue(entry->mFirstValue + v))
                object->applyValueEntry(*value);
        object->setBindingNum(entry->mTrackNum);
        for (uint32_t j = 0; j < entry->mTrackNum; ++j)
            if (const rGUI::Track* track = mpLayout->getTrack(entry->mFirstTrack + j))
                object->bindTrack(j, *track);
    }
    update(0.0f);
    mpSequence = sequence;
}

void cGUIObjRoot::update(float delta)
{
    for (uint32_t i = 0; i < mObjectNum; ++i) {
        cGUIObject* object = mppObjects[i];
        const uint32_t flags = object->getFlags();
        if ((flags & FLAG_ANIMATED) && !(flags & FLAG_FIX_FRAME)) {
            if (flags & FLAG_FRAME_SET) {
                object->clearFlags(FLAG_FRAME_SET);
            } else {
                float previous = object->getFrame();
                float frame = object->getFrame();
                if (frame < 0.0f) {
                    frame = 0.0f;
                    previous = -1.0f;
                } else if (frame < kFrameLimit) {
                    frame += delta;
                }
                if (flags & FLAG_LOOP) {
                    const float end = float(object->getLoopEndFrame()) + 1.0f;
                    if (frame >= end) {
                        const float start = float(object->getLoopStartFrame());
                        frame = std::fmod(frame, end) + start;
                        previous = std::fmod(previous, end) + start;
                    }
                }
                object->storeFrame(frame);
                if (frame != previous)
                    for (uint32_t b = 0; b < object->getBindingNum(); ++b)
                        nGUI::applyTrack(frame, previous, object->getBindings()[b].mPlayback, false);
            }
        }
        if (object->getFlags() & FLAG_HAS_UPDATE)
            object->update(delta);
        if (object->getFlags() & FLAG_TRANSFORM_CHANGED)
            mDirty |= DIRTY_MATRIX;
    }
    bool sorted = false;
    for (uint32_t i = 0; i < mObjectNum; ++i) {
        if (mppObjects[i]->getFlags() & FLAG_SORT_CHILDREN) {
            mppObjects[i]->sortChildren();
            sorted = true;
        }
    }
    if (sorted)
        mDirty |= DIRTY_DRAW_LIST;
}

void cGUIObjRoot::updateMatrices(const KxMatrix44& matrix, bool force)
{
    if (force)
        mFlags |= FLAG_TRANSFORM_CHANGED | FLAG_ANCESTOR_CHANGED;
    struct Pass {
        const cGUIObject* top;
        void walk(cGUIObject* object, const KxMatrix44& parent)
        {
            if (object->getFlags() & FLAG_TRANSFORM_CHANGED) {
                object->setMatrix(parent);
                object->setFlags(FLAG_MATRIX_DONE);
            }
            if (object->getFlags() & (FLAG_TRANSFORM_CHANGED | FLAG_ANCESTOR_CHANGED))
                for (cGUIObject* child = object->getFirstChild(); child; child = child->getNextSibling())
                    child->setFlags(FLAG_TRANSFORM_CHANGED | FLAG_ANCESTOR_CHANGED);
            for (cGUIObject* child = object->getFirstChild(); child; child = child->getNextSibling())
                walk(child, object->getWorldMatrix());
            if (object != top && (object->getFlags() & FLAG_MATRIX_DONE)) {
                object->setFlags(FLAG_MATRIX_CHANGED);
                object->clearFlags(kPassBits);
            }
        }
    };
    Pass pass{this};
    pass.walk(this, matrix);
    mFlags &= ~kPassBits;
    mDirty &= ~DIRTY_MATRIX;
}

void cGUIObjRoot::rebuildDrawList()
{
    uint32_t used = 0;
    uint32_t pendingEnds = 0;
    struct Builder {
        cGUIObjRoot& root;
        uint32_t& used;
        uint32_t& pendingEnds;
        void walk(cGUIObject* object)
        {
            if (!object->isVisible())
                return;
            // A begin needs room for itself, its end, every open end and the stop.
            const bool listed = (object->getFlags() & FLAG_DRAWABLE) && used + pendingEnds + 3 <= root.mDrawCapacity;
            if (listed) {
                root.mpDrawList[used++] = {DRAW_BEGIN, object};
                ++pendingEnds;
            }
            for (cGUIObject* child = object->getFirstChild(); child; child = child->getNextSibling())
                walk(child);
            if (listed) {
                root.mpDrawList[used++] = {DRAW_END, object};
                --pendingEnds;
            }
        }
    };
    Builder builder{*this, used, pendingEnds};
    for (cGUIObject* child = mpChild; child; child = child->getNextSibling())
        builder.walk(child);
    mpDrawList[used] = {DRAW_STOP, nullptr};
    mDirty &= ~DIRTY_DRAW_LIST;
}

void cGUIObjRoot::draw(nGUI::Draw* context)
{
    if (!mpDrawList)
        return;
    if (mDirty & DIRTY_DRAW_LIST)
        rebuildDrawList();
    for (const DrawEntry* entry = mpDrawList; entry->mKind != DRAW_STOP; ++entry) {
        if (entry->mKind == DRAW_BEGIN) {
            entry->mpObject->drawBegin(context);
            entry->mpObject->draw(context);
        } else {
            entry->mpObject->drawEnd(context);
            entry->mpObject->clearFlags(FLAG_MATRIX_CHANGED);
        }
    }
}

int32_t cGUIObjRoot::hitTestTree(float x, float y)
{
    struct Search {
        float x, y;
        int32_t walk(cGUIObject* object)
        {
            std::vector<cGUIObject*> children;
            for (cGUIObject* child = object->getFirstChild(); child; child = child->getNextSibling())
                children.push_back(child);
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                if ((*it)->isVisible())
                    if (const int32_t hit = walk(*it); hit != -1)
                        return hit;
            return object->hitTest(x, y) ? int32_t(object->getId()) : -1;
        }
    };
    return Search{x, y}.walk(this);
}
