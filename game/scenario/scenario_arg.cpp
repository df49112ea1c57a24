#include "game/scenario/scenario_arg.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cScenarioArg, KxObject, 0, 0)
KX_DTI_DEFINE(cScenarioArg_CHP, cScenarioArg, 0, 0)
KX_DTI_DEFINE(cScenarioArg_Flag, cScenarioArg, 0, 0)
KX_DTI_DEFINE(cScenarioArg_Message, cScenarioArg, 0, 0)
KX_DTI_DEFINE(cScenarioArg_Crow, cScenarioArg, 0, 0)
KX_DTI_DEFINE(cScenarioArg_Zombie, cScenarioArg, 0, 0)
KX_DTI_DEFINE(cScenarioArg_Sanagi, cScenarioArg, 0, 0)
KX_DTI_DEFINE(cScenarioArg_SmStop, cScenarioArg, 0, 0)
KX_DTI_DEFINE(cScenarioArg_Note, cScenarioArg_Message, 0, 0)
KX_DTI_DEFINE(cScenarioArg_Col, cScenarioArg, 0, 0)
KX_DTI_DEFINE(cScenarioArg_ScrMotion, cScenarioArg, 0, 0)
KX_DTI_DEFINE(cScenarioArg_SyncMotion, cScenarioArg, 0, 0)

namespace {

using P = KxProperty;

// Shift-JIS names of the data's own tools.
constexpr const char* kNameFlagNo = "\x83t\x83\x89\x83O\x94\xD4\x8D\x86";
constexpr const char* kNameRevive = "\x82\xB1\x82\xB1\x82\xA9\x82\xE7\x95\x9C\x8A\x88\x82\xB5\x82\xBD\x82\xE7 CHP "
                                    "\x82\xE0\x95\x9C\x8A\x88\x82\xB7\x82\xE9";
constexpr const char* kNameFlagFrom = "\x83V\x83i\x83\x8A\x83I\x83t\x83\x89\x83OFrom";
constexpr const char* kNameFlagTo = "\x83V\x83i\x83\x8A\x83I\x83t\x83\x89\x83OTo";

// other as T when it is one.
template <class T>
const T* sameClass(const cScenarioArg& other)
{
    return other.isKindOf(&T::DTI()) ? static_cast<const T*>(&other) : nullptr;
}

} // namespace

// ---- cScenarioArg ----

void cScenarioArg::registerFreeValues(KxPropertyList* list)
{
    list->addProperty(P::member<P::TYPE_S32>(this, "mSFree0", mSFree0));
    list->addProperty(P::member<P::TYPE_S32>(this, "mSFree1", mSFree1));
    list->addProperty(P::member<P::TYPE_S32>(this, "mSFree2", mSFree2));
    list->addProperty(P::member<P::TYPE_S32>(this, "mSFree3", mSFree3));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFFree0", mFFree0));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFFree1", mFFree1));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFFree2", mFFree2));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFFree3", mFFree3));
}

void cScenarioArg::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    registerFreeValues(list);
}

void cScenarioArg::copy(const cScenarioArg& other)
{
    mSFree0 = other.mSFree0;
    mSFree1 = other.mSFree1;
    mSFree2 = other.mSFree2;
    mSFree3 = other.mSFree3;
    mFFree0 = other.mFFree0;
    mFFree1 = other.mFFree1;
    mFFree2 = other.mFFree2;
    mFFree3 = other.mFFree3;
}

cActionButtonEntry* cScenarioArg::createButton(int32_t, cScenario*)
{
    return nullptr;
}

// ---- Checkpoint ----

void cScenarioArg_CHP::registerProperties(KxPropertyList* list)
{
    cScenarioArg::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mbSetSceNo", mbSetSceNo));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mbSetRSF", mbSetRSF));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStartPosNo", mStartPosNo));
    list->addProperty(P::member<P::TYPE_S32>(this, "mRecordingNo", mRecordingNo));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSceNo", mSceNo));
    list->addProperty(P::member<P::TYPE_U32>(this, "mRSFNo", mRSFNo));
    list->addProperty(P::member<P::TYPE_U32>(this, kNameFlagNo, mRSFNo));
    list->addProperty(P::member<P::TYPE_BOOL>(this, kNameRevive, mbRevive));
}

void cScenarioArg_CHP::copy(const cScenarioArg& other)
{
    cScenarioArg::copy(other);
    if (const auto* o = sameClass<cScenarioArg_CHP>(other)) {
        mbSetSceNo = o->mbSetSceNo;
        mbSetRSF = o->mbSetRSF;
        mStartPosNo = o->mStartPosNo;
        mRecordingNo = o->mRecordingNo;
        mSceNo = o->mSceNo;
        mRSFNo = o->mRSFNo;
        mbRevive = o->mbRevive;
    }
}

// ---- Flag ----

void cScenarioArg_Flag::registerProperties(KxPropertyList* list)
{
    cScenarioArg::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mFlagNo", mFlagNo));
    list->addProperty(P::member<P::TYPE_U8>(this, "mFlagType", mFlagType));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlagValue", mFlagValue));
    list->addProperty(P::member<P::TYPE_S16>(this, "mRSCNo", mRSCNo));
    list->addProperty(P::member<P::TYPE_U8>(this, "mRSCValue", mRSCValue));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSceNo", mSceNo));
}

void cScenarioArg_Flag::copy(const cScenarioArg& other)
{
    cScenarioArg::copy(other);
    if (const auto* o = sameClass<cScenarioArg_Flag>(other)) {
        mDelay = o->mDelay;
        mFlagNo = o->mFlagNo;
        mFlagType = o->mFlagType;
        mFlagValue = o->mFlagValue;
        mRSCNo = o->mRSCNo;
        mRSCValue = o->mRSCValue;
        mSceNo = o->mSceNo;
    }
}

// ---- Message ----

void cScenarioArg_Message::registerMessage(KxPropertyList* list)
{
    list->addProperty(P::member<P::TYPE_U8>(this, "mEntry", mEntry));
    list->addProperty(P::member<P::TYPE_U8>(this, "mListNo", mListNo));
    list->addProperty(P::member<P::TYPE_U16>(this, "mMesTab", mMesTab));
    list->addProperty(P::member<P::TYPE_U16>(this, "mMesId", mMesId));
    list->addProperty(P::member<P::TYPE_U16>(this, "mMesId_Pl2", mMesId_Pl2));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSec", mSec));
    list->addProperty(P::member<P::TYPE_S32>(this, "mCameraId", mCameraId));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDispPl", mDispPl));
    list->addProperty(P::member<P::TYPE_U8>(this, "mSeResType", mSeResType));
    list->addProperty(P::member<P::TYPE_U16>(this, "mSeNo", mSeNo));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mSePos", mSePos));
    list->addProperty(P::member<P::TYPE_U8>(this, "mSePlayType", mSePlayType));
}

void cScenarioArg_Message::registerProperties(KxPropertyList* list)
{
    cScenarioArg::registerProperties(list);
    registerMessage(list);
}

void cScenarioArg_Message::copyMessage(const cScenarioArg_Message& other)
{
    mEntry = other.mEntry;
    mListNo = other.mListNo;
    mMesTab = other.mMesTab;
    mMesId = other.mMesId;
    mMesId_Pl2 = other.mMesId_Pl2;
    mSec = other.mSec;
    mCameraId = other.mCameraId;
    mDispPl = other.mDispPl;
    mSeResType = other.mSeResType;
    mSeNo = other.mSeNo;
    mSePos = other.mSePos;
    mSePlayType = other.mSePlayType;
}

void cScenarioArg_Message::copy(const cScenarioArg& other)
{
    cScenarioArg::copy(other);
    if (const auto* o = sameClass<cScenarioArg_Message>(other))
        copyMessage(*o);
}

// ---- Zombie, pupa, set-model stop ----

void cScenarioArg_Zombie::registerProperties(KxPropertyList* list)
{
    cScenarioArg::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttr", mAttr));
}

void cScenarioArg_Zombie::copy(const cScenarioArg& other)
{
    cScenarioArg::copy(other);
    if (const auto* o = sameClass<cScenarioArg_Zombie>(other))
        mAttr = o->mAttr;
}

void cScenarioArg_Sanagi::registerProperties(KxPropertyList* list)
{
    cScenarioArg::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttr", mAttr));
}

void cScenarioArg_Sanagi::copy(const cScenarioArg& other)
{
    cScenarioArg::copy(other);
    if (const auto* o = sameClass<cScenarioArg_Sanagi>(other))
        mAttr = o->mAttr;
}

void cScenarioArg_SmStop::registerProperties(KxPropertyList* list)
{
    cScenarioArg::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "SceNoFrom", mSceNoFrom));
    list->addProperty(P::member<P::TYPE_U32>(this, "SceNoTo", mSceNoTo));
    list->addProperty(P::member<P::TYPE_S16>(this, kNameFlagFrom, mFlagFrom));
    list->addProperty(P::member<P::TYPE_S16>(this, kNameFlagTo, mFlagTo));
}

void cScenarioArg_SmStop::copy(const cScenarioArg& other)
{
    cScenarioArg::copy(other);
    if (const auto* o = sameClass<cScenarioArg_SmStop>(other)) {
        mSceNoFrom = o->mSceNoFrom;
        mSceNoTo = o->mSceNoTo;
        mFlagFrom = o->mFlagFrom;
        mFlagTo = o->mFlagTo;
    }
}

// ---- Arguments of game code ----

void cScenarioArg_Note::registerProperties(KxPropertyList* list)
{
    cScenarioArg::registerProperties(list);
}

void cScenarioArg_Note::copy(const cScenarioArg& other)
{
    cScenarioArg_Message::copy(other);
    if (const auto* o = sameClass<cScenarioArg_Note>(other)) {
        mWait = o->mWait;
        mPlayer = o->mPlayer;
        mExtra = o->mExtra;
    }
}

void cScenarioArg_Col::copy(const cScenarioArg& other)
{
    cScenarioArg::copy(other);
    if (const auto* o = sameClass<cScenarioArg_Col>(other))
        mTarget = o->mTarget;
}

void cScenarioArg_ScrMotion::copy(const cScenarioArg& other)
{
    cScenarioArg::copy(other);
    if (const auto* o = sameClass<cScenarioArg_ScrMotion>(other)) {
        mTarget = o->mTarget;
        mText = o->mText;
        mWordA = o->mWordA;
        mWordB = o->mWordB;
    }
}

void cScenarioArg_SyncMotion::copy(const cScenarioArg& other)
{
    cScenarioArg::copy(other);
    if (const auto* o = sameClass<cScenarioArg_SyncMotion>(other)) {
        mWord = o->mWord;
        mLink.mTargets = o->mLink.mTargets;
    }
}
