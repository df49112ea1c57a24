#include "engine/gui/gui_instance.h"

#include <cmath>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"

KX_DTI_DEFINE_ABSTRACT(cGUIInstance, KxObject, 0, KxDTI::FLAG_ABSTRACT)

namespace {

float rowLength(const KxMatrix44& m, int r)
{
    return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

KxVector3 normalised(const KxVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? KxVector3(v.x / length, v.y / length, v.z / length) : v;
}

KxVector3 cross(const KxVector3& a, const KxVector3& b)
{
    return KxVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

} // namespace

cGUIInstance::~cGUIInstance()
{
    for (cGUIInstance* child = mpChild; child;) {
        cGUIInstance* next = child->mpNext;
        delete child;
        child = next;
    }
}

void cGUIInstance::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    using C = cGUIInstance;
    list->addProperty(P::member<P::TYPE_U32>(this, "mId", mId, KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::isVisible, &C::setVisible>(this, "Visible"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getPlay, &C::setPlay>(this, "Play"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getMouseReaction, &C::setMouseReaction>(this, "Mouse Reaction"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getPriorityValue, &C::setPriority>(this, "Priority"));
}

void cGUIInstance::initialize()
{
    mFlags |= FLAG_TRANSFORM_CHANGED;
    if (mpParent)
        mpParent->mFlags |= FLAG_CHILDREN_UNSORTED;
    const sGUI* gui = sGUI::mpInstance;
    if (!mpLayout || !gui || mValueNum == 0)
        return;
    const sGUI::ClassEntry* entry = sGUI::findClassEntry(gui->getInstanceCache(), getDTI()->getID());
    for (uint32_t i = 0; i < mValueNum; ++i) {
        const rGUI::Value* value = mpLayout->getValue(mFirstValue + i);
        if (!value)
            break;
        if (const sGUI::PropertyHandle* handle = sGUI::findPropertyHandle(entry, value->mpName))
            nGUI::applyValue(handle->bind(this), value->mRecord);
    }
}

KxAABB cGUIInstance::getBounds() const
{
    const KxVector3 at(mWorld.m[3][0], mWorld.m[3][1], mWorld.m[3][2]);
    return {at, at};
}

void cGUIInstance::addChild(cGUIInstance* child)
{
    if (!child)
        return;
    child->mpParent = this;
    child->mpNext = nullptr;
    cGUIInstance** link = &mpChild;
    while (*link)
        link = &(*link)->mpNext;
    *link = child;
    mFlags |= FLAG_CHILDREN_UNSORTED;
}

bool cGUIInstance::removeChild(cGUIInstance* child)
{
    for (cGUIInstance** link = &mpChild; *link; link = &(*link)->mpNext) {
        if (*link == child) {
            *link = child->mpNext;
            child->mpNext = nullptr;
            child->mpParent = nullptr;
            return true;
        }
    }
    return false;
}

cGUIInstance* cGUIInstance::findInstance(uint32_t id)
{
    if (mId == id)
        return this;
    for (cGUIInstance* child = mpChild; child; child = child->mpNext)
        if (cGUIInstance* found = child->findInstance(id))
            return found;
    return nullptr;
}

cGUIInstance* cGUIInstance::findByOriginId(uint32_t id)
{
    if (mOriginId == id)
        return this;
    for (cGUIInstance* child = mpChild; child; child = child->mpNext)
        if (cGUIInstance* found = child->findByOriginId(id))
            return found;
    return nullptr;
}

void cGUIInstance::resetTree()
{
    reset();
    for (cGUIInstance* child = mpChild; child; child = child->mpNext)
        child->resetTree();
}

void cGUIInstance::setVisible(bool on)
{
    if (on == isVisible())
        return;
    setFlag(FLAG_VISIBLE, on);
    if (!on)
        resetTree();
}

void cGUIInstance::setStateBit3(bool on)
{
    if (on == isRunning())
        return;
    setFlag(FLAG_EXECUTE, on);
    if (!on)
        resetTree();
}

void cGUIInstance::setPriority(uint32_t priority)
{
    const uint32_t stored = priority > kMaxPriority ? kMaxPriority : priority;
    if (stored == mPriority)
        return;
    mPriority = stored;
    if (mpParent)
        mpParent->mFlags |= FLAG_CHILDREN_UNSORTED;
}

void cGUIInstance::updateTree(float frames)
{
    if ((mFlags & (FLAG_EXECUTE | FLAG_PLAY)) != (FLAG_EXECUTE | FLAG_PLAY))
        return;
    if (mFlags & FLAG_HAS_UPDATE)
        update(frames);
    for (cGUIInstance* child = mpChild; child; child = child->mpNext)
        child->updateTree(frames);
}

void cGUIInstance::calcTreeMatrices(const KxMatrix44& matrix)
{
    struct Walk {
        static void visit(cGUIInstance* instance, const KxMatrix44& parent)
        {
            if (!instance->isRunning())
                return;
            instance->calcMatrix(parent);
            instance->mFlags |= FLAG_VISITED;
            if (instance->mpChild && (instance->mFlags & (FLAG_PARENT_CHANGED | FLAG_TRANSFORM_CHANGED)))
                for (cGUIInstance* child = instance->mpChild; child; child = child->mpNext)
                    child->mFlags |= FLAG_TRANSFORM_CHANGED | FLAG_PARENT_CHANGED;
            for (cGUIInstance* child = instance->mpChild; child; child = child->mpNext)
                visit(child, instance->mWorld);
            instance->mFlags &= ~FLAG_PARENT_CHANGED;
            if (instance->mFlags & FLAG_TRANSFORM_CHANGED)
                instance->mFlags |= FLAG_MOVED;
            else
                instance->mFlags &= ~FLAG_MOVED;
            instance->mFlags &= ~(FLAG_TRANSFORM_CHANGED | FLAG_VISITED);
        }
    };
    Walk::visit(this, matrix);
    mFlags &= ~(FLAG_TRANSFORM_CHANGED | FLAG_VISITED | FLAG_PARENT_CHANGED);
}

void cGUIInstance::drawTree(nGUI::Draw* context)
{
    if (!mpChild || !mpChild->mpOwner)
        return;
    if (mFlags & FLAG_CHILDREN_UNSORTED)
        sortChildren();
    const uGUI* owner = mpChild->mpOwner;
    const bool byView = owner->getUseViewInstance();
    const uint32_t viewBit = context ? 1u << (context->getViewIndex() & 15) : 1u;
    struct Walk {
        nGUI::Draw* context;
        bool byView;
        uint32_t viewBit;
        void visit(cGUIInstance* instance)
        {
            const uint32_t needed = FLAG_EXECUTE | FLAG_VISIBLE;
            if ((instance->mFlags & needed) != needed || (context && !context->isDrawingAllowed()) ||
                (byView && !(instance->mViewMask & viewBit)))
                return;
            instance->mFlags |= FLAG_VISITED;
            instance->drawBegin(context);
            instance->draw(context);
            if (instance->mFlags & FLAG_CHILDREN_UNSORTED)
                instance->sortChildren();
            for (cGUIInstance* child = instance->mpChild; child; child = child->mpNext)
                visit(child);
            instance->drawEnd(context);
            instance->mFlags &= ~FLAG_VISITED;
        }
    };
    Walk walk{context, byView, viewBit};
    for (cGUIInstance* child = mpChild; child; child = child->mpNext)
        walk.visit(child);
}

void cGUIInstance::sortChildren()
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (cGUIInstance** link = &mpChild; *link && (*link)->mpNext; link = &(*link)->mpNext) {
            cGUIInstance* a = *link;
            cGUIInstance* b = a->mpNext;
            if (b->mPriority < a->mPriority) {
                a->mpNext = b->mpNext;
                b->mpNext = a;
                *link = b;
                swapped = true;
            }
        }
    }
    mFlags &= ~FLAG_CHILDREN_UNSORTED;
}

bool cGUIInstance::getBillboardMatrix(uint32_t mode, const KxMatrix44* view, KxMatrix44* out) const
{
    const KxMatrix44 unit = mpOwner ? mpOwner->getUnitWorldMatrix() : KxMatrix44();
    if (!view) {
        *out = unit;
        return true;
    }
    if (mode != 1 && mode != 2)
        return false;
    const KxMatrix44 world = mWorld * unit;
    KxMatrix44 result;
    for (int r = 0; r < 3; ++r) {
        const float scale = rowLength(world, r);
        for (int c = 0; c < 3; ++c)
            result.m[r][c] = view->m[r][c] * scale;
        result.m[r][3] = 0.0f;
    }
    if (mode == 2) {
        // Upright: x across the world up and the view direction, y the up axis.
        const KxVector3 up(0.0f, 1.0f, 0.0f);
        const KxVector3 z(view->m[2][0], view->m[2][1], view->m[2][2]);
        const KxVector3 x = normalised(cross(up, z));
        const float sx = rowLength(world, 0);
        const float sy = rowLength(world, 1);
        result.m[0][0] = x.x * sx;
        result.m[0][1] = x.y * sx;
        result.m[0][2] = x.z * sx;
        result.m[1][0] = 0.0f;
        result.m[1][1] = sy;
        result.m[1][2] = 0.0f;
    }
    result.m[3][0] = world.m[3][0];
    result.m[3][1] = world.m[3][1];
    result.m[3][2] = world.m[3][2];
    result.m[3][3] = 1.0f;
    *out = result;
    return true;
}
