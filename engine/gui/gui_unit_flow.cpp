// The flow program of a GUI unit: the step loop, the six flow item kinds,
// choices, instance track groups with their actions and end conditions.
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_inst_animation.h"
#include "engine/gui/gui_inst_root.h"
#include "engine/gui/gui_inst_text.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "engine/gui/gui_variable.h"

namespace {

enum FlowKind : uint32_t {
    FLOW_GOTO = 0,
    FLOW_RETURN = 1,
    FLOW_TRACK_GROUP = 2,
    FLOW_BRANCH = 3,
    FLOW_CHOICE = 4,
    FLOW_CALL = 5,
};

enum EndKind : uint32_t {
    END_LENGTH = 0,
    END_FRAME = 1,
    END_NEVER = 2,
    END_VARIABLE = 3,
    END_INSTANCES = 4,
};

enum ConditionKind : uint32_t {
    CONDITION_VARIABLE = 1,
    CONDITION_LANGUAGE = 2,
    CONDITION_TEXT = 3,
};

constexpr uint32_t kAllInstances = 0xFFFFFFFF;

// Whether a compares with b by the operator; another operator holds.
bool compare(int32_t a, int32_t b, uint32_t op)
{
    switch (op) {
        case 0:
            return a == b;
        case 1:
            return a != b;
        case 2:
            return a <= b;
        case 3:
            return a < b;
        case 4:
            return a >= b;
        case 5:
            return a > b;
        default:
            return true;
    }
}

} // namespace

bool uGUI::jumpTo(const rGUI::FlowItem* item, bool notify)
{
    if ((mStateFlags & STATE_WAIT) && mpCurrentFlow && mpCurrentFlow->mKind != FLOW_GOTO)
        return false;
    if (notify)
        onFlowChange(item, mpCurrentFlow);
    mpCurrentFlow = item;
    mStateFlags &= ~STATE_GROUP_ENTERED;
    mStateFlags |= STATE_RESTART;
    mFlowTime = 0.0f;
    mPreviousFlowTime = 0.0f;
    return true;
}

bool uGUI::runItem(const rGUI::FlowItem& item)
{
    switch (item.mKind) {
        case FLOW_GOTO:
            return runGoto(item);
        case FLOW_RETURN:
            return runReturn(item);
        case FLOW_TRACK_GROUP:
            return runTrackGroup(item);
        case FLOW_BRANCH:
            return runBranchList(item);
        case FLOW_CHOICE:
            return runChoiceList(item);
        default:
            return runCall(item);
    }
}

void uGUI::runSteps()
{
    // A cycle of gotos or calls would never end the frame: at most twice
    // as many handlers as the layout has flow items run in one.
    const uint64_t budget = mpResource ? 2ull * mpResource->getCount(rGUI::TABLE_FLOW) : 0;
    uint64_t handled = 0;
    uint32_t lastChoice = 0xFFFFFFFF;
    for (;;) {
        if (mStateFlags & STATE_RESTART) {
            mFlowTime = 0.0f;
            mPreviousFlowTime = -1.0f;
            mStateFlags &= ~STATE_RESTART;
        }
        const rGUI::FlowItem* item = mpCurrentFlow;
        if (!item || handled >= budget)
            return;
        ++handled;
        if (item->mKind > FLOW_CALL) {
            play(false);
        } else if (!runItem(*item)) {
            return;
        }
        if (item->mKind == FLOW_GOTO)
            continue;
        const rGUI::FlowItem* next = mpCurrentFlow;
        if (!next)
            return;
        if (next->mKind == FLOW_CALL || (next->mKind == FLOW_CHOICE && next->mId != lastChoice)) {
            if (item->mKind == FLOW_CHOICE)
                lastChoice = item->mId;
            continue;
        }
        return;
    }
}

bool uGUI::runGoto(const rGUI::FlowItem& item)
{
    return jumpTo(flowItemAt(item.mRef), true);
}

bool uGUI::runReturn(const rGUI::FlowItem&)
{
    if (mCallDepth > 0) {
        const rGUI::FlowItem* caller = mCallStack[mCallDepth - 1];
        const rGUI::Call* call = mpResource->getCall(uint32_t(caller->mRef));
        const bool jumped = jumpTo(call ? flowItemAt(call->mContinue) : nullptr, true);
        if (jumped)
            --mCallDepth;
        return jumped;
    }
    play(false);
    onFlowEnd();
    return true;
}

bool uGUI::runCall(const rGUI::FlowItem& item)
{
    const rGUI::Call* call = mpResource->getCall(uint32_t(item.mRef));
    if (!call)
        return false;
    if (mCallDepth >= kCallDepth)
        return jumpTo(flowItemAt(call->mContinue), true);
    const bool jumped = jumpTo(flowItemAt(call->mCalled), true);
    if (jumped)
        mCallStack[mCallDepth++] = &item;
    return jumped;
}

bool uGUI::runChoiceList(const rGUI::FlowItem& item)
{
    const rGUI::List* list = mpResource->getChoiceList(uint32_t(item.mRef));
    if (!list)
        return false;
    for (uint32_t i = 0; i < list->mCount; ++i) {
        const rGUI::ChoiceEntry* entry = mpResource->getChoiceEntry(list->mFirst + i);
        if (!entry || entry->mChosen < 0)
            continue;
        if (checkChoice(*entry))
            return jumpTo(flowItemAt(entry->mChosen), true);
    }
    return false;
}

bool uGUI::checkChoice(const rGUI::ChoiceEntry& entry)
{
    if (entry.mConditionNum == 0 || entry.mFirstCondition < 0)
        return true;
    for (uint32_t i = 0; i < entry.mConditionNum; ++i) {
        rGUI::Condition c;
        if (!mpResource->getCondition(uint32_t(entry.mFirstCondition) + i, &c))
            continue;
        switch (entry.mKind) {
            case CONDITION_VARIABLE:
                if (const cGUIVariable* variable = getVariable(c.mId))
                    if (!compare(int32_t(variable->getValueWord()), c.mValue, c.mOperator))
                        return false;
                break;
            case CONDITION_LANGUAGE:
                if (const sGUI* gui = sGUI::mpInstance; gui && c.mOperator <= 1) {
                    const uint32_t slot = (mpResource->getSettings() >> 4) & 3;
                    const bool equal = gui->getLanguage(slot) == uint32_t(c.mValue);
                    if (equal != (c.mOperator == 0))
                        return false;
                }
                break;
            case CONDITION_TEXT: {
                const cGUIInstance* instance = getInstance(c.mId);
                if (instance && c.mOperator <= 1 && instance->getDTI()->isKindOf(&cGUIInstText::DTI())) {
                    const uint32_t state = static_cast<const cGUIInstText*>(instance)->getTypingState();
                    if ((state == uint32_t(c.mValue)) != (c.mOperator == 0))
                        return false;
                }
                break;
            }
            default:
                break;
        }
    }
    return true;
}

bool uGUI::runTrackGroup(const rGUI::FlowItem& item)
{
    if (item.mRef < 0 || uint32_t(item.mRef) >= mGroupStateNum)
        return false;
    GroupState& state = mpGroupStates[item.mRef];
    const rGUI::TrackGroup& group = *state.mpGroup;
    mStateFlags &= ~STATE_GROUP_STARTING;
    if (mStateFlags & STATE_GROUP_ENTERED) {
        applyTracks(state, false);
    } else {
        mStateFlags |= STATE_GROUP_STARTING;
        for (uint32_t i = 0; i < group.mActionNum; ++i)
            if (const rGUI::Action* action = mpResource->getAction(group.mFirstAction + i))
                runAction(*action);
        for (uint32_t i = 0; i < mEventTrackNum; ++i)
            nGUI::applyTrack(float(item.mId), -1.0f, mpEventTracks[i].mPlayback, true);
        if (group.mEndKind == END_VARIABLE)
            if (const cGUIVariable* variable = getVariable(group.mParameter))
                mRememberedValue = variable->getValueAsInt();
        applyTracks(state, true);
        mStateFlags |= STATE_GROUP_ENTERED;
    }
    if (isTrackGroupEnd(state))
        return jumpTo(flowItemAt(group.mNext), true);
    return false;
}

void uGUI::applyTracks(GroupState& state, bool first)
{
    for (uint32_t i = 0; i < state.mBoundNum; ++i)
        nGUI::applyTrack(mFlowTime, mPreviousFlowTime, state.mpFirst[i].mPlayback, first);
}

bool uGUI::isTrackGroupEnd(const GroupState& state)
{
    const rGUI::TrackGroup& group = *state.mpGroup;
    switch (group.mEndKind) {
        case END_LENGTH:
            return mFlowTime >= float(group.mLength);
        case END_FRAME:
            return uint32_t(nGUI::toInt(mFlowTime)) >= group.mParameter;
        case END_VARIABLE: {
            const cGUIVariable* variable = getVariable(group.mParameter);
            if (!variable)
                return false;
            return (!(mStateFlags & STATE_GROUP_STARTING) && variable->isChanged()) ||
                   variable->getValueAsInt() != mRememberedValue;
        }
        case END_INSTANCES:
            if (group.mParameter == kAllInstances)
                return mpRoot && instancesEnded(mpRoot, true);
            if (cGUIInstance* instance = getInstance(group.mParameter))
                return instance->isEnd();
            return false;
        default:
            return false;
    }
}

bool uGUI::instancesEnded(cGUIInstance* instance, bool treeTest) const
{
    if (!instance->isRunning() || (treeTest && !(instance->getFlags() & cGUIInstance::FLAG_PLAY)))
        return true;
    if (treeTest && !instance->isEnd())
        return false;
    // For the sequence test a running animation answers for its subtree.
    if (!treeTest && instance->getDTI()->isKindOf(&cGUIInstAnimation::DTI()))
        return instance->isEnd();
    for (cGUIInstance* child = instance->getFirstChild(); child; child = child->getNextSibling())
        if (!instancesEnded(child, treeTest))
            return false;
    return true;
}

void uGUI::runAction(const rGUI::Action& action)
{
    switch (action.mKind) {
        case 0: {
            cGUIInstance* instance = getInstance(action.mId);
            auto* variable = static_cast<cGUIVariable*>(mVariables.get(action.mValue));
            if (!instance || !variable)
                return;
            KxPropertyList list;
            instance->registerActionProperties(&list);
            KxProperty* property = list.find(action.mpName);
            if (!property)
                return;
            if (variable->getDTI()->isKindOf(&cGUIVarFloat::DTI()))
                property->setF32(static_cast<cGUIVarFloat*>(variable)->getValue());
            else
                property->setAsInt(variable->getValueAsInt());
            return;
        }
        case 1: {
            cGUIInstance* instance = getInstance(action.mId);
            if (!instance)
                return;
            KxPropertyList list;
            instance->registerEvents(&list);
            if (KxProperty* event = list.find(action.mpName))
                event->callEvent();
            return;
        }
        case 2: {
            cGUIVariable* variable = getVariable(action.mId);
            if (!variable)
                return;
            KxPropertyList list;
            variable->registerEvents(&list);
            if (KxProperty* event = list.find(action.mpName))
                event->callEvent();
            return;
        }
        case 3: {
            cGUIVariable* variable = getVariable(action.mId);
            if (!variable)
                return;
            if (variable->getDTI()->isKindOf(&cGUIVarFloat::DTI()))
                static_cast<cGUIVarFloat*>(variable)->setValue(float(int32_t(action.mValue)));
            else if (variable->getDTI()->isKindOf(&cGUIVarInt::DTI()))
                static_cast<cGUIVarInt*>(variable)->setValue(int32_t(action.mValue));
            return;
        }
        default:
            return;
    }
}

bool uGUI::isSequenceEnd(bool withInstances)
{
    if (!(mStateFlags & STATE_PLAY) || !mpCurrentFlow || mpCurrentFlow->mKind != FLOW_TRACK_GROUP)
        return true;
    const GroupState* state = getGroupState(uint32_t(mpCurrentFlow->mRef));
    if (!state)
        return true;
    const bool ended = mFlowTime >= float(state->mpGroup->mLength);
    if (withInstances && ended && mpRoot)
        for (cGUIInstance* child = mpRoot->getFirstChild(); child; child = child->getNextSibling())
            if (!instancesEnded(child, false))
                return false;
    return ended;
}
