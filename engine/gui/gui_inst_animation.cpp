#include "engine/gui/gui_inst_animation.h"

#include <algorithm>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/framework/camera_system.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_obj_null.h"
#include "engine/gui/gui_obj_root.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"

KX_DTI_DEFINE(cGUIInstAnimation, cGUIInstNull, 0, 0)

namespace {

constexpr uint32_t kLayout3D = 1u << 1;

// An object of the record's class when that is a creatable layout object of
// the right place (a root at the top, no root below it); else the
// fallback of the place.
cGUIObject* createObject(const KxDTI* type, bool top)
{
    const KxDTI& fallback = top ? cGUIObjRoot::DTI() : cGUIObjNull::DTI();
    const bool fits = type && type->isKindOf(&cGUIObject::DTI()) && type->isKindOf(&cGUIObjRoot::DTI()) == top;
    KxObject* object = fits ? type->createInstance() : nullptr;
    if (!object)
        object = fallback.createInstance();
    return static_cast<cGUIObject*>(object);
}

// The record's links, checked: every link stays inside the record's
// objects and the objects form one tree under the first, each reached
// exactly once. link[i] gives (first child, next sibling) as local indices.
bool checkLinks(const rGUI& layout, const rGUI::Animation& animation, std::vector<int32_t>& child,
                std::vector<int32_t>& next)
{
    const uint32_t n = animation.mObjectNum;
    child.assign(n, -1);
    next.assign(n, -1);
    auto local = [&](int32_t absolute, int32_t* out) {
        if (absolute == -1)
            return true;
        const int64_t i = int64_t(absolute) - int64_t(animation.mFirstObject);
        if (i < 0 || i >= int64_t(n))
            return false;
        *out = int32_t(i);
        return true;
    };
    for (uint32_t i = 0; i < n; ++i) {
        const rGUI::Object* record = layout.getObject(animation.mFirstObject + i);
        if (!record || !local(record->mChild, &child[i]) || !local(record->mNext, &next[i]))
            return false;
    }
    if (next[0] != -1)
        return false;
    std::vector<bool> seen(n, false);
    std::vector<int32_t> stack{0};
    uint32_t reached = 0;
    while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        if (seen[i])
            return false;
        seen[i] = true;
        ++reached;
        if (child[i] != -1)
            stack.push_back(child[i]);
        if (next[i] != -1)
            stack.push_back(next[i]);
    }
    return reached == n;
}

} // namespace

cGUIObjRoot* cGUIInstAnimation::buildTree(uGUI* unit, rGUI* layout, uint32_t animationId)
{
    if (!layout)
        return nullptr;
    uint32_t index = 0;
    const rGUI::Animation* animation = layout->findAnimation(animationId, &index);
    if (!animation || animation->mObjectNum == 0)
        return nullptr;
    std::vector<int32_t> child, next;
    if (!checkLinks(*layout, *animation, child, next))
        return nullptr;

    const uint32_t n = animation->mObjectNum;
    auto* root = static_cast<cGUIObjRoot*>(createObject(layout->getObject(animation->mFirstObject)->mpClass, true));
    if (!root)
        return nullptr;
    auto** objects = static_cast<cGUIObject**>(root->allocWork(n * uint32_t(sizeof(cGUIObject*))));
    if (!objects || !root->setupWork(*animation)) {
        root->freeWork(objects);
        delete root;
        return nullptr;
    }
    objects[0] = root;
    for (uint32_t i = 1; i < n; ++i)
        objects[i] = nullptr;
    root->setObjects(objects, n);
    root->setAnimationId(animation->mId);
    root->setSequenceTable(animation->mFirstSequence, animation->mSequenceNum);

    // Objects not yet linked are deleted here; once linked the root owns them.
    auto fail = [&]() {
        for (uint32_t i = 1; i < n; ++i)
            delete objects[i];
        root->setObjects(objects, 1);
        delete root;
        return nullptr;
    };
    const bool is3D = (layout->getAttributes() & kLayout3D) != 0;
    cGUIObject::Binding* bindings = root->getBindingStorage();
    for (uint32_t i = 0; i < n; ++i) {
        const rGUI::Object* record = layout->getObject(animation->mFirstObject + i);
        cGUIObject* object = i == 0 ? root : createObject(record->mpClass, false);
        if (!object)
            return fail();
        objects[i] = object;
        object->setOwner(unit);
        object->setLayout(layout);
        object->setId(record->mId);
        if (is3D)
            object->setFlags(cGUIObject::FLAG_3D);
        else
            object->clearFlags(cGUIObject::FLAG_3D);
        // The load checked that the slots of all objects fit the storage.
        object->setBindings(record, record->mSlotNum ? bindings : nullptr);
        if (record->mSlotNum)
            bindings += record->mSlotNum;
    }
    // Each object's children are linked as one chain, so every sibling takes
    // the parent of its place.
    for (uint32_t i = 0; i < n; ++i) {
        if (child[i] == -1)
            continue;
        objects[i]->setFirstChild(objects[child[i]]);
        for (int32_t c = child[i]; next[c] != -1; c = next[c])
            objects[c]->setNextSibling(objects[next[c]]);
    }
    for (uint32_t i = 0; i < n; ++i)
        if (const rGUI::Object* record = layout->getObject(animation->mFirstObject + i); record->mpExtra)
            objects[i]->setExtraData(record->mpExtra, record->mExtraSize);
    return root;
}

cGUIInstAnimation::~cGUIInstAnimation()
{
    deleteTree();
}

void cGUIInstAnimation::registerProperties(KxPropertyList* list)
{
    cGUIInstNull::registerProperties(list);
    using P = KxProperty;
    using C = cGUIInstAnimation;
    list->addProperty(P::accessor<P::TYPE_U32, &C::getResourceId, &C::setResourceId>(this, "ResourceId"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getAnimationId, &C::setAnimationId>(this, "AnimationId"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getSequenceId, &C::setSequenceId>(this, "SequenceId"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getSpeed, &C::setSpeed>(this, "Speed"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getMask, &C::setMask>(this, "Mask"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getFoundation, &C::setFoundation>(this, "Foundation"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getBillboard, &C::setBillboard>(this, "Billboard"));
}

void cGUIInstAnimation::registerEvents(KxPropertyList* list)
{
    cGUIInstNull::registerEvents(list);
    list->addProperty(KxProperty::initEvent(this, KxProperty::TYPE_EVENT, "Frame Reset",
                                            KxProperty::eventFunction<&cGUIInstAnimation::frameResetEvent>()));
}

void cGUIInstAnimation::deleteTree()
{
    delete mpTree;
    mpTree = nullptr;
}

void cGUIInstAnimation::setAnimationId(uint32_t id)
{
    if (id == mAnimationId && mpTree)
        return;
    deleteTree();
    mAnimationId = id;
    if (id == kNoId || !mpOwner || !mpOwner->getResource())
        return;
    rGUI* layout = mpOwner->getResource();
    if (mResourceId != kNoId) {
        const rGUI::ResourceEntry* entry = layout->findChildLayout(mResourceId);
        layout = entry && entry->mpResource && entry->mpResource->getDTI()->isKindOf(&rGUI::DTI())
                     ? static_cast<rGUI*>(entry->mpResource)
                     : nullptr;
    }
    if (!layout)
        return;
    mpTree = buildTree(mpOwner, layout, id);
    if (!mpTree)
        return;
    mpTree->setOwnerInstance(mId);
    mpTree->setResolutionAdjust(getEffectiveResolutionAdjust());
}

void cGUIInstAnimation::setResourceId(uint32_t id)
{
    if (id == mResourceId)
        return;
    mResourceId = id;
    if (mpTree && mAnimationId != kNoId) {
        const uint32_t previous = mAnimationId;
        deleteTree();
        mAnimationId = kNoId;
        setAnimationId(previous);
    }
}

uint32_t cGUIInstAnimation::getSequenceId() const
{
    if (!mpTree)
        return 1;
    return mpTree->getSequence() ? mpTree->getSequence()->mId : kNoId;
}

void cGUIInstAnimation::setSequenceId(uint32_t id)
{
    if (!mpTree || getSequenceId() == id)
        return;
    mpTree->setSequence(id);
    mFrame = 0.0f;
}

uint32_t cGUIInstAnimation::getSequenceLength() const
{
    return mpTree && mpTree->getSequence() ? mpTree->getSequence()->mLength : 0;
}

uint32_t cGUIInstAnimation::getObjectNum() const
{
    return mpTree ? mpTree->getObjectNum() : 0;
}

void cGUIInstAnimation::setBillboard(uint32_t mode)
{
    const uint32_t settings = (mAnimSettings & ~(0xFu << BILLBOARD_SHIFT)) | ((mode & 0xF) << BILLBOARD_SHIFT);
    if (settings == mAnimSettings)
        return;
    mAnimSettings = settings;
    mFlags |= FLAG_TRANSFORM_CHANGED;
}

void cGUIInstAnimation::applyFrame(cGUIObject* object, float frame, bool force)
{
    object->setFrame(frame, force ? cGUIObject::FRAME_FORCE : cGUIObject::FRAME_UNLESS_FIXED);
    for (cGUIObject* child = object->getFirstChild(); child; child = child->getNextSibling())
        applyFrame(child, frame, force);
}

void cGUIInstAnimation::applyFrameToTree(float frame, bool force)
{
    if (mpTree)
        applyFrame(mpTree, frame, force);
}

void cGUIInstAnimation::setFrame(float frame, bool force)
{
    if (!mpTree || frame == mFrame)
        return;
    mFrame = frame;
    applyFrameToTree(frame, force);
}

void cGUIInstAnimation::startAt(float frame, bool force)
{
    if (!mpTree)
        return;
    mFrame = frame;
    applyFrameToTree(frame, force);
    mpTree->update(0.0f);
    mFlags |= FLAG_PLAY;
}

void cGUIInstAnimation::initialize()
{
    cGUIInstNull::initialize();
    mFrame = -1.0f;
    mPendingFrame = -1.0f;
}

void cGUIInstAnimation::release()
{
    mAnimationId = kNoId;
    deleteTree();
}

bool cGUIInstAnimation::isEnd()
{
    if (!mpTree)
        return true;
    const float limit = mPendingFrame >= 0.0f ? mPendingFrame : float(getSequenceLength());
    return mFrame >= limit;
}

void cGUIInstAnimation::update(float frames)
{
    if (!mpTree)
        return;
    if (mFrame < 0.0f)
        mFrame = 0.0f;
    else if (mFrame < kFrameLimit)
        mFrame += mSpeed * frames;
    if (mPendingFrame >= 0.0f && mFrame >= mPendingFrame) {
        mFrame = mPendingFrame;
        applyFrameToTree(mPendingFrame, false);
        mpTree->update(0.0f);
        mFlags &= ~FLAG_PLAY;
        mPendingFrame = -1.0f;
        return;
    }
    mpTree->update(mSpeed * frames);
}

void cGUIInstAnimation::frameReset()
{
    if (!mpTree || mFrame == 0.0f)
        return;
    mFrame = 0.0f;
    applyFrameToTree(0.0f, false);
}

void cGUIInstAnimation::drawBegin(nGUI::Draw* context)
{
    if (!context)
        return;
    const bool is3D = (mFlags & FLAG_3D) != 0;
    if (is3D && getFoundation()) {
        if (!(context->getFlags() & nGUI::Draw::FLAG_UNIT_STENCIL))
            context->pushStencilMask(1);
    } else if (!is3D && getMask()) {
        context->beginMask(getMask());
        return;
    }
    colorBegin(context);
}

void cGUIInstAnimation::draw(nGUI::Draw* context)
{
    if (!context) {
        if (mpTree)
            mpTree->draw(nullptr);
        return;
    }
    const bool is3D = (mFlags & FLAG_3D) != 0;
    if (context->isDrawingAllowed()) {
        cDraw* list = context->getDrawList();
        if (is3D) {
            const uint32_t billboard = getBillboard();
            KxMatrix44 matrix;
            if ((billboard == 1 || billboard == 2) &&
                getBillboardMatrix(billboard, list ? list->getViewMatrix() : nullptr, &matrix))
                context->setWorldMatrix3D(matrix);
            else if (billboard == 0 && context->isWorldPending() && mpOwner)
                context->setWorldMatrix3D(mpOwner->getUnitWorldMatrix());
            const bool manual = mpOwner && (mpOwner->getStateFlags() & uGUI::STATE_MANUAL_3D_PRIORITY);
            const KxMatrix44* viewMatrix = list ? list->getViewMatrix() : nullptr;
            if (list && viewMatrix && !manual && context->field(nGUI::Draw::kPassShift) == 3) {
                // Nearer instances sort later.
                const KxMatrix44 world = mWorld * (mpOwner ? mpOwner->getUnitWorldMatrix() : KxMatrix44());
                const KxVector3 at = viewMatrix->transformPoint(KxVector3(world.m[3][0], world.m[3][1], world.m[3][2]));
                const float z = -at.z;
                const int32_t depth = z >= float(0x7FFF) ? 0x7FFF : z > 0.0f ? int32_t(z) : 0;
                list->setPriority(uint32_t(0x7FFF - depth) << 12);
            }
        }
        if (mpTree)
            mpTree->draw(context);
    }
    if (is3D && getFoundation()) {
        if (!(context->getFlags() & nGUI::Draw::FLAG_UNIT_STENCIL))
            context->applyStencil();
        context->setDepthState(1);
    } else if (!is3D && getMask()) {
        context->applyMask(getMask());
    }
}

void cGUIInstAnimation::drawEnd(nGUI::Draw* context)
{
    if (!context)
        return;
    const bool is3D = (mFlags & FLAG_3D) != 0;
    if (is3D && getFoundation()) {
        if (!(context->getFlags() & nGUI::Draw::FLAG_UNIT_STENCIL))
            context->popStencilMask();
        context->setDepthState(4);
    } else if (!is3D && getMask()) {
        context->endMask(getMask());
        return;
    }
    colorEnd(context);
}

void cGUIInstAnimation::calcMatrix(const KxMatrix44& parent)
{
    const bool changed = (mFlags & FLAG_TRANSFORM_CHANGED) != 0;
    cGUIInstNull::calcMatrix(parent);
    if (!mpTree || !(changed || (mpTree->getDirty() & cGUIObjRoot::DIRTY_MATRIX)))
        return;
    if (!(mFlags & FLAG_3D)) {
        mpTree->updateMatrices(mWorld, changed);
        return;
    }
    switch (getBillboard()) {
        case 0:
            mpTree->updateMatrices(mWorld, changed);
            break;
        case 1:
        case 2:
            mpTree->updateMatrices(KxMatrix44(), changed);
            break;
        default:
            break;
    }
}

void cGUIInstAnimation::reset()
{
    if (mpTree)
        mpTree->onHideTree();
}

KxAABB cGUIInstAnimation::getBounds() const
{
    if (!mpTree)
        return {};
    const KxAABB box = mpTree->getTreeBounds();
    if (!(mFlags & FLAG_3D))
        return box;
    // In 3D the box's corners go through the matrix the tree is drawn with;
    // outside a draw there is no view, so every billboard mode takes the
    // unit's world matrix.
    KxMatrix44 m;
    getBillboardMatrix(getBillboard(), nullptr, &m);
    KxAABB out;
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? box.maxpos.x : box.minpos.x;
        const float y = (i & 2) ? box.maxpos.y : box.minpos.y;
        const float z = (i & 4) ? box.maxpos.z : box.minpos.z;
        const KxVector3 p(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                          x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                          x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]);
        out.minpos =
            i ? KxVector3(std::min(out.minpos.x, p.x), std::min(out.minpos.y, p.y), std::min(out.minpos.z, p.z)) : p;
        out.maxpos =
            i ? KxVector3(std::max(out.maxpos.x, p.x), std::max(out.maxpos.y, p.y), std::max(out.maxpos.z, p.z)) : p;
    }
    return out;
}

void cGUIInstAnimation::setResolutionAdjust(uint32_t mode)
{
    cGUIInstNull::setResolutionAdjust(mode);
    if (mpTree)
        mpTree->setResolutionAdjust(getEffectiveResolutionAdjust());
}

void cGUIInstAnimation::setInheritedResolutionAdjust(uint32_t mode)
{
    cGUIInstNull::setInheritedResolutionAdjust(mode);
    if (mpTree)
        mpTree->setResolutionAdjust(getEffectiveResolutionAdjust());
}

bool cGUIInstAnimation::hitTest2D(cGUIObject* object, float x, float y) const
{
    if (!object || !mpOwner)
        return false;
    const KxVector3& scale = mpOwner->mScale;
    const float sx = scale.x != 0.0f ? scale.x : 1.0f;
    const float sy = scale.y != 0.0f ? scale.y : 1.0f;
    return object->hitTest((x - mpOwner->mPos.x) / sx, (y - mpOwner->mPos.y) / sy);
}

bool cGUIInstAnimation::hitTest3D(cGUIObject* object, float x, float y, uint32_t view, float margin) const
{
    if (!object || !mpOwner)
        return false;
    const uint32_t billboard = getBillboard();
    if (billboard == 0) {
        const uGUI::PickRay ray = mpOwner->getLocalPickRay(x, y, view);
        return object->hitTestRay(ray.origin, ray.direction, margin);
    }
    if (billboard != 1 && billboard != 2)
        return false;
    const sCamera* cameras = sCamera::mpInstance;
    const KxMatrix44 viewMatrix = cameras ? cameras->getViewport(view).getView() : KxMatrix44();
    KxMatrix44 matrix;
    if (!getBillboardMatrix(billboard, &viewMatrix, &matrix))
        return false;
    const uGUI::PickRay ray = uGUI::getPickRay(x, y, view);
    const KxMatrix44 inverse = matrix.getInverse();
    return object->hitTestRay(inverse.transformPoint(ray.origin), inverse.transformVector(ray.direction), margin);
}
