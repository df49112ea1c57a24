#include "engine/gui/gui_unit.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/gui/gui_inst_root.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_variable.h"

KX_DTI_DEFINE(uGUI, uCoord, 0, 0)

namespace {

constexpr uint32_t kWorkAlign = 16;
constexpr uint32_t kLayout3D = 1u << 1;
constexpr uint32_t kLayoutAlphaMask = 1u << 0;
// The layout's FrameRateMode setting bit.
constexpr uint32_t kFrameRateMode = 1u << 3;
constexpr uint32_t kNextInstanceIdWord = 0x18;
constexpr uint32_t kLayoutWordA = 0x1C;
constexpr uint32_t kLayoutWordB = 0x20;

// The handle through which instance event tracks switch instances.
sGUI::PropertyHandle executeHandle()
{
    sGUI::PropertyHandle handle;
    handle.mType = KxProperty::TYPE_BOOL;
    handle.mpName = "Execute";
    handle.mpSetter = KxProperty::setter<KxProperty::TYPE_BOOL, &cGUIInstance::setStateBit3>();
    return handle;
}

template <class T>
T* makeArray(uGUI& unit, uint32_t n)
{
    auto* block = static_cast<T*>(unit.allocWork(n * uint32_t(sizeof(T))));
    if (block)
        for (uint32_t i = 0; i < n; ++i)
            new (&block[i]) T();
    return block;
}

} // namespace

uGUI::uGUI()
{
    mDrawMode = 1;
    mVariables.setAutoDelete(true);
}

uGUI::~uGUI()
{
    releaseResource();
    mVariables.clear(true);
}

void uGUI::registerProperties(KxPropertyList* list)
{
    uCoord::registerProperties(list);
    using P = KxProperty;
    using C = uGUI;
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &C::getResourceValue, &C::setResourceValue>(this, "mpResource",
                                                                                                KX_PROP_REFERENCE));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &C::getStateBit<STATE_VIRTUAL_SCREEN>, &C::setStateBit<STATE_VIRTUAL_SCREEN>>(
            this, "VirtualScreen"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &C::getStateBit<STATE_USE_VIEW_INSTANCE>, &C::setStateBit<STATE_USE_VIEW_INSTANCE>>(
            this, "UseViewInstance"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &C::getStateBit<STATE_MANUAL_3D_PRIORITY>, &C::setStateBit<STATE_MANUAL_3D_PRIORITY>>(
            this, "Manual3DPriority"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getPlayValue, &C::setPlayValue>(this, "Play"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &C::getStateBit<STATE_WAIT>, &C::setStateBit<STATE_WAIT>>(this, "Wait"));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "Variable", mVariables));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getPriorityValue, &C::setPriority>(this, "Priority"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getScreenLayerValue, &C::setScreenLayer>(this, "ScreenLayer"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &C::getStateBit<STATE_DRAW_STENCIL>, &C::setStateBit<STATE_DRAW_STENCIL>>(
            this, "DrawStencil"));
    list->addProperty(P::accessor<P::TYPE_U8, &C::getStencilRef, &C::setStencilRef>(this, "StencilRef"));
}

void uGUI::setPriority(uint32_t priority)
{
    mPriority = !(mStateFlags & STATE_MANUAL_3D_PRIORITY) && priority > kMaxPriority ? kMaxPriority : priority;
}

const char* uGUI::getName()
{
    if (!mpResource)
        return getDTI()->getName();
    const char* path = mpResource->getPath();
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void uGUI::onObjectEvent(uint32_t, uint32_t, uint32_t) {}

void uGUI::onEvent(uint32_t, uint32_t) {}

void* uGUI::allocWork(uint32_t size)
{
    if (size == 0)
        return nullptr;
    return uGUI::DTI().getAllocator()->allocate(size, kWorkAlign);
}

void uGUI::freeWork(void* block)
{
    if (block)
        uGUI::DTI().getAllocator()->free(block);
}

// ---- Set-up and release ----

void uGUI::releaseResource()
{
    play(false);
    delete mpRoot;
    mpRoot = nullptr;
    freeWork(mppInstances);
    mppInstances = nullptr;
    mInstanceNum = 0;
    mVariables.clear(true);
    if (mpResource) {
        if ((mpResource->getAttributes() & kLayoutAlphaMask) && sGUI::mpInstance)
            sGUI::mpInstance->releaseAlphaMask();
        freeWork(mpGroupStates);
        freeWork(mpBindings);
        freeWork(mpEventTracks);
        mpResource->release();
    }
    mpGroupStates = nullptr;
    mGroupStateNum = 0;
    mpBindings = nullptr;
    mpEventTracks = nullptr;
    mEventTrackNum = 0;
    mpResource = nullptr;
}

void uGUI::setResource(rGUI* layout)
{
    // The new reference first: setting the layout held now must not let
    // the release delete it.
    if (layout)
        layout->addRef();
    releaseResource();
    if (!layout)
        return;
    mpResource = layout;
    if ((layout->getAttributes() & kLayoutAlphaMask) && sGUI::mpInstance)
        sGUI::mpInstance->acquireAlphaMask();
    if (layout->getAttributes() & kLayout3D)
        mStateFlags |= STATE_3D | STATE_3D_MATRICES;
    else
        mStateFlags &= ~STATE_3D;
    mFrameRate = float(nGUI::getFrameRate((layout->getSettings() & kFrameRateMode) ? 1 : 0));
    mNextInstanceId = layout->getHeaderWord(kNextInstanceIdWord);
    mLayoutWordA = layout->getHeaderWord(kLayoutWordA);
    mLayoutWordB = layout->getHeaderWord(kLayoutWordB);
    if (!buildInstances() || !buildVariables() || !bindTrackGroups()) {
        releaseResource();
        return;
    }
    initInstances(mpRoot);
}

bool uGUI::setResourceIfMatching(rGUI* layout, uint64_t stamp, bool force)
{
    if (layout && (layout->getHeaderPair() == stamp || force || acceptResource(layout))) {
        setResource(layout);
        return true;
    }
    setResource(nullptr);
    return false;
}

bool uGUI::buildInstances()
{
    mpRoot = new cGUIInstRoot;
    if (!mpRoot)
        return false;
    mpRoot->setId(1);
    mpRoot->setStateBit3(true);
    mpRoot->setOwner(this);
    if (mStateFlags & STATE_3D)
        mpRoot->setFlags(cGUIInstance::FLAG_3D);
    const uint32_t n = mpResource->getCount(rGUI::TABLE_INSTANCE);
    if (n == 0)
        return true;
    mppInstances = makeArray<cGUIInstance*>(*this, n);
    if (!mppInstances)
        return false;
    mInstanceNum = n;
    // Until linked, the table owns the instances: a failure deletes them here.
    auto fail = [&] {
        for (uint32_t i = 0; i < n; ++i) {
            delete mppInstances[i];
            mppInstances[i] = nullptr;
        }
        return false;
    };
    for (uint32_t i = 0; i < n; ++i) {
        const rGUI::Instance* record = mpResource->getInstance(i);
        const KxDTI* type = record->mpClass;
        if (!type || type->isAbstract() || !type->isKindOf(&cGUIInstance::DTI()))
            return fail();
        KxObject* object = type->createInstance();
        if (!object)
            return fail();
        mppInstances[i] = static_cast<cGUIInstance*>(object);
        mppInstances[i]->setId(record->mId);
    }
    // The links must form one tree from the top instance: each record
    // reached once, none left out.
    std::vector<bool> seen(n, false);
    std::vector<int32_t> stack;
    const rGUI::Instance* top = mpResource->getTopInstance();
    if (top)
        stack.push_back(int32_t(top - mpResource->getInstance(0)));
    uint32_t reached = 0;
    while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        if (seen[i])
            return fail();
        seen[i] = true;
        ++reached;
        const rGUI::Instance* record = mpResource->getInstance(i);
        if (record->mChild >= 0)
            stack.push_back(record->mChild);
        if (record->mNext >= 0)
            stack.push_back(record->mNext);
    }
    if (reached != n)
        return fail();
    for (uint32_t i = 0; i < n; ++i) {
        const rGUI::Instance* record = mpResource->getInstance(i);
        cGUIInstance* instance = mppInstances[i];
        instance->setFirstChild(record->mChild >= 0 ? mppInstances[record->mChild] : nullptr);
        instance->setNextSibling(record->mNext >= 0 ? mppInstances[record->mNext] : nullptr);
        instance->setOwner(this);
        instance->setLayout(mpResource);
        if (mStateFlags & STATE_3D)
            instance->setFlags(cGUIInstance::FLAG_3D);
        instance->setValues(record->mValueNum, record->mFirstValue);
        if (record->mpExtra)
            instance->setExtraData(record->mpExtra, record->mExtraSize);
    }
    mpRoot->setFirstChild(mppInstances[top - mpResource->getInstance(0)]);
    struct Parents {
        static void set(cGUIInstance* parent)
        {
            for (cGUIInstance* child = parent->getFirstChild(); child; child = child->getNextSibling()) {
                child->setParent(parent);
                set(child);
            }
        }
    };
    Parents::set(mpRoot);
    return true;
}

bool uGUI::buildVariables()
{
    for (uint32_t i = 0; i < mpResource->getCount(rGUI::TABLE_VARIABLE); ++i) {
        const rGUI::Variable* record = mpResource->getVariable(i);
        const KxDTI* type = record->mpClass;
        if (!type || type->isAbstract() || !type->isKindOf(&cGUIVariable::DTI()))
            return false;
        auto* variable = static_cast<cGUIVariable*>(type->createInstance());
        if (!variable)
            return false;
        if (!mVariables.push(variable)) {
            delete variable;
            return false;
        }
        variable->setId(record->mId);
        variable->setName(record->mpName);
        if (type->isKindOf(&cGUIVarInt::DTI())) {
            auto* v = static_cast<cGUIVarInt*>(variable);
            v->setBounds(int32_t(record->mMin), int32_t(record->mMax));
            v->setInitValue(int32_t(record->mInit));
            v->setValue(int32_t(record->mInit));
        } else if (type->isKindOf(&cGUIVarFloat::DTI())) {
            float init, minValue, maxValue;
            std::memcpy(&init, &record->mInit, 4);
            std::memcpy(&minValue, &record->mMin, 4);
            std::memcpy(&maxValue, &record->mMax, 4);
            auto* v = static_cast<cGUIVarFloat*>(variable);
            v->setBounds(minValue, maxValue);
            v->setInitValue(init);
            v->setValue(init);
        }
    }
    return true;
}

bool uGUI::bindTrackGroups()
{
    const sGUI* gui = sGUI::mpInstance;
    const uint32_t groupNum = mpResource->getCount(rGUI::TABLE_TRACK_GROUP);
    if (groupNum) {
        uint64_t trackNum = 0;
        for (uint32_t g = 0; g < groupNum; ++g)
            trackNum += mpResource->getTrackGroup(g)->mTrackNum;
        mpGroupStates = makeArray<GroupState>(*this, groupNum);
        if (!mpGroupStates)
            return false;
        mGroupStateNum = groupNum;
        // The load kept every group's tracks inside the track table.
        if (trackNum) {
            mpBindings = makeArray<TrackBinding>(*this, uint32_t(trackNum));
            if (!mpBindings)
                return false;
        }
        TrackBinding* next = mpBindings;
        for (uint32_t g = 0; g < groupNum; ++g) {
            const rGUI::TrackGroup* group = mpResource->getTrackGroup(g);
            GroupState& state = mpGroupStates[g];
            state.mpGroup = group;
            state.mpFirst = next;
            for (uint32_t t = 0; t < group->mTrackNum; ++t) {
                const rGUI::Track* track = mpResource->getTrack(group->mFirstTrack + t);
                cGUIInstance* target = getInstance(track->mTargetId);
                if (!target)
                    continue;
                const sGUI::PropertyHandle* handle =
                    gui ? sGUI::findPropertyHandle(
                              sGUI::findClassEntry(gui->getInstanceCache(), target->getDTI()->getID()), track->mpName)
                        : nullptr;
                TrackBinding& binding = next[state.mBoundNum++];
                binding.mpTarget = target;
                if (handle)
                    binding.mProperty = handle->bind(target);
                binding.mPlayback = {&track->mTrack, 0, handle ? &binding.mProperty : nullptr};
            }
            next += group->mTrackNum;
        }
    }
    mEventTrackNum = mpResource->getEventTrackNum();
    if (mEventTrackNum) {
        mpEventTracks = makeArray<TrackBinding>(*this, mEventTrackNum);
        if (!mpEventTracks)
            return false;
        static const sGUI::PropertyHandle execute = executeHandle();
        for (uint32_t i = 0; i < mEventTrackNum; ++i) {
            const rGUI::Track* track = mpResource->getTrack(mpResource->getFirstEventTrack() + i);
            TrackBinding& binding = mpEventTracks[i];
            binding.mpTarget = getInstance(track->mTargetId);
            if (binding.mpTarget)
                binding.mProperty = execute.bind(binding.mpTarget);
            binding.mPlayback = {&track->mTrack, 0, binding.mpTarget ? &binding.mProperty : nullptr};
        }
    }
    return true;
}

// ---- Playing ----

void uGUI::play(bool on)
{
    if (!mpRoot) {
        mStateFlags &= ~STATE_PLAY;
        return;
    }
    if (on) {
        if (mStateFlags & STATE_PLAY)
            return;
        mFrame = 0.0f;
        mPreviousFrame = 0.0f;
        mFlowTime = 0.0f;
        mPreviousFlowTime = -1.0f;
        mCallDepth = 0;
        // A run stopped inside a group starts the program afresh: its start
        // item runs its first step again.
        mStateFlags &= ~(STATE_RESTART | STATE_GROUP_ENTERED | STATE_GROUP_STARTING);
        if (mpResource) {
            mpCurrentFlow = flowItemAt(mpResource->getStartFlowItem());
            if (!(mStateFlags & STATE_INSTANCES_INITIALISED))
                initInstances(mpRoot);
        }
        mStateFlags |= STATE_PLAY;
        return;
    }
    mStateFlags &= ~(STATE_PLAY | STATE_INSTANCES_INITIALISED);
    mpCurrentFlow = nullptr;
}

void uGUI::move()
{
    const sMain* main = sMain::mpInstance;
    const float fps = main && main->getFps() > 0.0f ? main->getFps() : 60.0f;
    advanceFrame(mFrameRate * mDeltaTime / fps);
}

void uGUI::advanceFrame(float frames)
{
    if (!(mStateFlags & STATE_PLAY))
        return;
    const rGUI::FlowItem* start = mpResource ? flowItemAt(mpResource->getStartFlowItem()) : nullptr;
    if (!(mpResource && start && mpCurrentFlow == start)) {
        mPreviousFrame = mFrame;
        mFrame += frames;
        if (mFrame >= kFrameWrap) {
            mPreviousFrame = mFrame - kFrameWrap;
            mFrame = mPreviousFrame + frames;
        }
    }
    mPreviousFlowTime = mFlowTime;
    mFlowTime += frames;
    runSteps();
    if (mpRoot) {
        mpRoot->updateTree(mFrame - mPreviousFrame);
        for (KxObject* variable : mVariables.elements())
            static_cast<cGUIVariable*>(variable)->clearChanged();
    }
}

void uGUI::initInstances(cGUIInstance* instance)
{
    struct Walk {
        static void visit(cGUIInstance* node)
        {
            if (!(node->getFlags() & cGUIInstance::FLAG_RUNTIME))
                node->setStateBit3(false);
            node->initialize();
            for (cGUIInstance* child = node->getFirstChild(); child; child = child->getNextSibling())
                visit(child);
        }
    };
    if (instance) {
        if (instance == mpRoot) {
            for (cGUIInstance* child = instance->getFirstChild(); child; child = child->getNextSibling())
                Walk::visit(child);
        } else {
            Walk::visit(instance);
        }
    }
    mStateFlags |= STATE_INSTANCES_INITIALISED;
}

// ---- Lookups and run-time instances ----

cGUIInstance* uGUI::getInstance(uint32_t id) const
{
    return mpRoot ? mpRoot->findInstance(id) : nullptr;
}

cGUIInstance* uGUI::createInstance(const KxDTI& type)
{
    if (type.isAbstract() || !type.isKindOf(&cGUIInstance::DTI()))
        return nullptr;
    auto* instance = static_cast<cGUIInstance*>(type.createInstance());
    if (!instance)
        return nullptr;
    instance->setId(mNextInstanceId++);
    instance->setStateBit3(true);
    instance->setFlags(cGUIInstance::FLAG_RUNTIME);
    if (mStateFlags & STATE_3D)
        instance->setFlags(cGUIInstance::FLAG_3D);
    instance->setOwner(this);
    instance->setLayout(mpResource);
    return instance;
}

void uGUI::addInstance(cGUIInstance* instance)
{
    if (!instance)
        return;
    if (!mpRoot) {
        mpRoot = new cGUIInstRoot;
        if (!mpRoot)
            return;
        mpRoot->setStateBit3(true);
    }
    mpRoot->addChild(instance);
}

cGUIInstance* uGUI::cloneInstance(cGUIInstance* source)
{
    if (!source)
        return nullptr;
    cGUIInstance* clone = createInstance(*source->getDTI());
    if (!clone)
        return nullptr;
    clone->setLayout(source->getLayout());
    clone->setOriginId(source->getId());
    {
        KxPropertyList from, to;
        source->registerProperties(&from);
        clone->registerProperties(&to);
        KxProperty* a = from.getTail();
        KxProperty* b = to.getTail();
        for (; a && b; a = a->mpPrev, b = b->mpPrev)
            if (std::strcmp(a->mName, "mId") != 0)
                b->copyValue(*a);
    }
    clone->setStateBit3(source->isRunning());
    clone->setFlags(cGUIInstance::FLAG_RUNTIME);
    source->copyClassData(clone);
    clone->initialize();
    for (cGUIInstance* child = source->getFirstChild(); child; child = child->getNextSibling()) {
        cGUIInstance* copy = cloneInstance(child);
        if (!copy) {
            delete clone;
            return nullptr;
        }
        clone->addChild(copy);
    }
    return clone;
}

void uGUI::deleteInstance(cGUIInstance* instance)
{
    if (!instance)
        return;
    if (cGUIInstance* parent = instance->getParent())
        parent->removeChild(instance);
    if (instance == mpRoot)
        mpRoot = nullptr;
    delete instance;
}

cGUIVariable* uGUI::getVariable(uint32_t id) const
{
    for (KxObject* element : mVariables.elements())
        if (auto* variable = static_cast<cGUIVariable*>(element); variable->getId() == id)
            return variable;
    return nullptr;
}

cGUIVariable* uGUI::findVariable(const char* name) const
{
    if (!name)
        return nullptr;
    for (KxObject* element : mVariables.elements()) {
        auto* variable = static_cast<cGUIVariable*>(element);
        if (variable->getName() && std::strcmp(variable->getName(), name) == 0)
            return variable;
    }
    return nullptr;
}

const rGUI::FlowItem* uGUI::findLayoutEntry(uint32_t id) const
{
    if (!mpResource)
        return nullptr;
    for (uint32_t i = 0; i < mpResource->getCount(rGUI::TABLE_FLOW); ++i)
        if (mpResource->getFlowItem(i)->mId == id)
            return mpResource->getFlowItem(i);
    return nullptr;
}

const rGUI::FlowItem* uGUI::flowItemAt(int32_t index) const
{
    return mpResource && index >= 0 ? mpResource->getFlowItem(uint32_t(index)) : nullptr;
}
