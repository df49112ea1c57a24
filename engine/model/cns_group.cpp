#include "engine/model/cns_group.h"

#include <algorithm>

#include "engine/core/property/property_list.h"
#include "engine/framework/resource.h"

KX_DTI_DEFINE(uCnsGroup, uConstraint, 0, 0)
KX_DTI_DEFINE(uCnsGroup::cNode, KxObject, 0, 0)
KX_DTI_DEFINE(uCnsGroup::cCnsChild, uConstraint, 0, 0)
KX_DTI_DEFINE(uCnsGroup::cGroup, KxObject, 0, 0)

void uCnsGroup::cNode::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mJointNo", mJointNo));
}

void uCnsGroup::cCnsChild::update(uModel::Joint& joint, uModel& model)
{
    mpGroup->solveNode(mIndex, joint, model);
}

uint32_t uCnsGroup::cCnsChild::getSourceNum() const
{
    return mpGroup->getSourceNum(mIndex);
}

uModel::Joint* uCnsGroup::cCnsChild::getSource(uint32_t i) const
{
    return mpGroup->getSource(mIndex, i);
}

uCnsGroup::cGroup::~cGroup()
{
    mChildren.reset();
    for (cNode* node : mNodes)
        delete node;
}

void uCnsGroup::cGroup::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using G = uCnsGroup::cGroup;
    KxObject::registerProperties(list);
    list->addProperty(P::initEvent(this, P::TYPE_EVENT32, "Update", P::eventFunction<&G::runUpdate>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT32, "Remove", P::eventFunction<&G::runRemove>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Depend Reset", P::eventFunction<&G::resetDependency>()));
    list->addProperty(P::member<P::TYPE_U32>(this, "NodeNum", mNodeNum, KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &G::getNodeObject, &G::setNodeObject, &G::countNodes, &G::setNodeNum>(
            this, "Nodes", KX_PROP_ARRAY));
}

void uCnsGroup::cGroup::setChildPriority(int32_t priority)
{
    for (uint32_t i = 0; i < mNodeNum; ++i)
        mChildren[i].setPriority(priority);
}

bool uCnsGroup::cGroup::update(bool notify)
{
    mbAttached = false;
    uModel* model = mpOwner->getModel();
    if (!model || mNodeNum == 0)
        return false;
    for (uint32_t i = 0; i < mNodeNum; ++i) {
        if (!mChildren[i].attachByJointNo(model, mNodes[i]->mJointNo)) {
            remove(false);
            return false;
        }
    }
    mbAttached = true;
    afterAttach();
    if (notify)
        mpOwner->afterAttach();
    return true;
}

void uCnsGroup::cGroup::remove(bool notify)
{
    for (uint32_t i = 0; i < mNodeNum; ++i)
        mChildren[i].detach();
    mbAttached = false;
    if (notify)
        mpOwner->afterAttach();
}

void uCnsGroup::cGroup::solveNode(uint32_t, uModel::Joint&, uModel&) {}

uint32_t uCnsGroup::cGroup::getSourceNum(uint32_t) const
{
    return mpOwner->getSourceNum();
}

uModel::Joint* uCnsGroup::cGroup::getSource(uint32_t, uint32_t i) const
{
    return mpOwner->getSource(i);
}

uCnsGroup::cNode* uCnsGroup::cGroup::createNode(uint32_t)
{
    return new cNode;
}

void uCnsGroup::cGroup::setNodeNum(uint32_t n)
{
    remove(false);
    for (uint32_t i = n; i < mNodes.size(); ++i)
        delete mNodes[i];
    const uint32_t kept = std::min(uint32_t(mNodes.size()), n);
    mNodes.resize(n);
    for (uint32_t i = kept; i < n; ++i)
        mNodes[i] = createNode(i);
    if (n == 0)
        mNodes = {};
    mNodeNum = n;
    mChildren.reset();
    if (n > 0) {
        mChildren.reset(new cCnsChild[n]);
        for (uint32_t i = 0; i < n; ++i) {
            mChildren[i].mpGroup = this;
            mChildren[i].mIndex = i;
        }
    }
    nodesChanged();
}

uCnsGroup::uCnsGroup() = default;

uCnsGroup::~uCnsGroup()
{
    for (cGroup* group : mGroups)
        delete group;
    if (mpResource)
        mpResource->release();
}

KxObject* uCnsGroup::getResourceObject()
{
    return mpResource;
}

void uCnsGroup::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uConstraint::registerProperties(list);
    list->addProperty(P(this, "mpResource", "resource", P::getter<P::TYPE_CLASSREF, &uCnsGroup::getResourceObject>(),
                        P::setter<P::TYPE_CLASSREF, &uCnsGroup::setResource>(), KX_PROP_ACCESSOR, nullptr, nullptr));
}

void uCnsGroup::move()
{
    uConstraint::move();
    mbStepped = false;
    if (!mpResource)
        return;
    buildFromResource(mpResource);
    mpResource->release();
    mpResource = nullptr;
    if (!mGroups.empty() && getModel())
        attach();
}

void uCnsGroup::setPriority(int32_t priority)
{
    uConstraint::setPriority(priority);
    for (cGroup* group : mGroups)
        group->setChildPriority(priority + 1);
}

bool uCnsGroup::attach()
{
    detach();
    uModel* model = getModel();
    if (!model || mGroups.empty() || !canAttach())
        return false;
    for (cGroup* group : mGroups)
        group->update(false);
    bool hung = false;
    for (cGroup* group : mGroups) {
        if (group->isAttached())
            hung = attachByJointNo(model, group->getNode(0)->mJointNo);
    }
    afterAttach();
    return hung;
}

void uCnsGroup::detach()
{
    for (cGroup* group : mGroups)
        group->remove(false);
    uConstraint::detach();
}

void uCnsGroup::setModelAndAttach(uModel* model)
{
    setModel(model);
    if (getModel() && !mGroups.empty())
        attach();
    else
        detach();
}

void uCnsGroup::setResource(KxObject* resource)
{
    cResource* res = resource && resource->isKindOf(&cResource::DTI()) ? static_cast<cResource*>(resource) : nullptr;
    if (mpResource)
        mpResource->release();
    mpResource = res;
    if (res)
        res->addRef();
    else
        buildFromResource(nullptr);
}

void uCnsGroup::buildFromResource(cResource*) {}

uCnsGroup::cGroup* uCnsGroup::createGroup(uint32_t)
{
    return new cGroup(this);
}

void uCnsGroup::setGroupNum(uint32_t n)
{
    if (n == mGroups.size())
        return;
    detach();
    for (uint32_t i = n; i < mGroups.size(); ++i)
        delete mGroups[i];
    const uint32_t kept = std::min(uint32_t(mGroups.size()), n);
    mGroups.resize(n);
    for (uint32_t i = kept; i < n; ++i)
        mGroups[i] = createGroup(i);
    afterChange();
}

bool uCnsGroup::insertGroup(uint32_t i)
{
    if (i > mGroups.size() || mGroups.size() >= kMaxGroups)
        return false;
    mGroups.insert(mGroups.begin() + i, createGroup(i));
    afterChange();
    return true;
}

bool uCnsGroup::removeGroup(uint32_t i)
{
    if (i >= mGroups.size())
        return false;
    mGroups[i]->remove(false);
    delete mGroups[i];
    mGroups.erase(mGroups.begin() + i);
    afterChange();
    return true;
}
