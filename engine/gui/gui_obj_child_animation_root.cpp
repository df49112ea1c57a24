#include "engine/gui/gui_obj_child_animation_root.h"

#include <algorithm>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_inst_animation.h"
#include "engine/gui/gui_obj_root.h"

KX_DTI_DEFINE(cGUIObjChildAnimationRoot, cGUIObjNull, 0, 0)

namespace {

// The animation records whose child trees are being built on this thread:
// a record that names itself, directly or through others, would build
// without end.
constexpr uint32_t kMaxNesting = 8;
thread_local uint32_t tBuilding[kMaxNesting];
thread_local uint32_t tBuildingNum = 0;

} // namespace

cGUIObjChildAnimationRoot::cGUIObjChildAnimationRoot()
{
    mFlags |= FLAG_HAS_UPDATE | FLAG_DRAWABLE;
}

cGUIObjChildAnimationRoot::~cGUIObjChildAnimationRoot()
{
    deleteChildTree();
}

void cGUIObjChildAnimationRoot::deleteChildTree()
{
    delete mpChildRoot;
    mpChildRoot = nullptr;
}

void cGUIObjChildAnimationRoot::registerProperties(KxPropertyList* list)
{
    cGUIObjNull::registerProperties(list);
    using P = KxProperty;
    using C = cGUIObjChildAnimationRoot;
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::isPlaying, &C::setPlaying>(this, "ChildAnimPlay"));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT32, "ChildAnimFrame", P::eventFunction<&C::frameEvent>()));
    list->addProperty(
        P::accessor<P::TYPE_U32, &C::getChildSequenceId, &C::setChildSequenceId>(this, "ChildSequenceId"));
}

void cGUIObjChildAnimationRoot::setExtraData(const uint8_t* data, uint32_t size)
{
    if (!mpLayout || !data || size < 4)
        return;
    uint32_t id;
    std::memcpy(&id, data, 4);
    deleteChildTree();
    const cGUIObject* top = getTop();
    const bool own =
        top && top->isKindOf(&cGUIObjRoot::DTI()) && static_cast<const cGUIObjRoot*>(top)->getAnimationId() == id;
    if (own || tBuildingNum == kMaxNesting ||
        std::find(tBuilding, tBuilding + tBuildingNum, id) != tBuilding + tBuildingNum)
        return;
    tBuilding[tBuildingNum++] = id;
    mpChildRoot = cGUIInstAnimation::buildTree(mpOwner, mpLayout, id);
    --tBuildingNum;
    if (mpChildRoot) {
        mpChildRoot->setResolutionAdjust(mResolutionAdjust);
        setChildSequenceId(mChildSequenceId);
    }
}

void cGUIObjChildAnimationRoot::setChildSequenceId(uint32_t id)
{
    mChildSequenceId = id;
    if (mpChildRoot && getChildSequenceId() != id) {
        mChildFrame = 0.0f;
        mpChildRoot->setSequence(id);
    }
}

uint32_t cGUIObjChildAnimationRoot::getChildSequenceId() const
{
    if (!mpChildRoot)
        return mChildSequenceId;
    const rGUI::Sequence* sequence = mpChildRoot->getSequence();
    return sequence ? sequence->mId : 0xFFFFFFFF;
}

void cGUIObjChildAnimationRoot::setFrame(float frame)
{
    if (!mpChildRoot)
        return;
    mChildFrame = frame;
    for (uint32_t i = 0; i < mpChildRoot->getObjectNum(); ++i)
        mpChildRoot->getObject(i)->setFrame(frame, FRAME_FORCE);
}

bool cGUIObjChildAnimationRoot::isEnd() const
{
    if (!mpChildRoot)
        return true;
    const rGUI::Sequence* sequence = mpChildRoot->getSequence();
    return mChildFrame >= float(sequence ? sequence->mLength : 0);
}

void cGUIObjChildAnimationRoot::update(float delta)
{
    if (!mpChildRoot)
        return;
    if (mPlay & 1) {
        mChildFrame += delta;
        mpChildRoot->update(delta);
    }
    // The matrix pass reaches the child tree only through this object.
    if (mpChildRoot->getDirty() & cGUIObjRoot::DIRTY_MATRIX)
        mFlags |= FLAG_TRANSFORM_CHANGED;
}

void cGUIObjChildAnimationRoot::setMatrix(const KxMatrix44& parent)
{
    const bool force = (mFlags & FLAG_TRANSFORM_CHANGED) != 0;
    cGUIObjNull::setMatrix(parent);
    if (mpChildRoot)
        mpChildRoot->updateMatrices(mWorld, force);
}

void cGUIObjChildAnimationRoot::draw(nGUI::Draw* context)
{
    if (mpChildRoot)
        mpChildRoot->draw(context);
}

void cGUIObjChildAnimationRoot::reset()
{
    if (mpChildRoot) {
        mChildFrame = 0.0f;
        mpChildRoot->resetAll();
    }
    cGUIObjNull::reset();
}

void cGUIObjChildAnimationRoot::applyCreationValues()
{
    if (mpChildRoot)
        mpChildRoot->applyCreationValues();
    cGUIObjNull::applyCreationValues();
}

KxAABB cGUIObjChildAnimationRoot::getBounds() const
{
    return mpChildRoot ? mpChildRoot->getTreeBounds() : KxAABB{};
}

bool cGUIObjChildAnimationRoot::hitTest(float x, float y)
{
    return mpChildRoot && mpChildRoot->hitTestTree(x, y) != -1;
}

void cGUIObjChildAnimationRoot::setResolutionAdjust(uint32_t mode)
{
    cGUIObjNull::setResolutionAdjust(mode);
    if (mpChildRoot)
        mpChildRoot->setResolutionAdjust(mode);
}
