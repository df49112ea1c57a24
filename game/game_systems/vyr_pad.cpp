#include "game/game_systems/vyr_pad.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "game/achievement/vyr_keyboard.h"
#include "game/game_systems/main_flags.h"
#include "game/game_systems/vyr_main.h"
#include "game/gui/guide_manager_gui.h"

KX_DTI_DEFINE(sVyrPad, sPad, 0, 0)

sVyrPad* sVyrPad::mpInstance = nullptr;

sVyrPad::sVyrPad()
{
    mpInstance = this;
}

sVyrPad::~sVyrPad()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sVyrPad::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    sPad::registerProperties(list);
    list->addProperty(P::member<P::TYPE_S32>(this, "MainPadNo", mMainPadNo));
    list->addProperty(P::member<P::TYPE_S32>(this, "SubPadNo", mSubPadNo));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mbIgnorePad", mbIgnorePad));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mbGuideOpen", mbGuideOpen));
    list->addProperty(P::member<P::TYPE_F32>(this, "mGuideCloseTimer", mGuideCloseTimer));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mbNextTrgCancel", mbNextTrgCancel));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mbNextTrgEnable", mbNextTrgEnable));
    list->addProperty(P::member<P::TYPE_S32>(this, "mInputLevel", mInputLevel));
}

void sVyrPad::move()
{
    float seconds = 0.0f;
    if (KxObject* main = sMain::mpInstance ? sMain::mpInstance->castTo(&sVyrMain::DTI()) : nullptr)
        seconds = static_cast<sVyrMain*>(main)->getDeltaSec();
    step(seconds);
}

void sVyrPad::step(float deltaSec)
{
    const cMainFlags* flags = cMainFlags::mpInstance;
    if (flags && flags->isSystemFlag(kGuideFlag)) {
        mbIgnorePad = true;
        mbGuideOpen = true;
    } else if (mbGuideOpen) {
        mbGuideOpen = false;
        mGuideCloseTimer = kGuideCloseDelay;
    } else if (mGuideCloseTimer > 0.0f) {
        mGuideCloseTimer -= deltaSec;
    } else {
        mbIgnorePad = false;
    }

    if (mbNextTrgCancel) {
        if (!mbNextTrgEnable) {
            mbNextTrgEnable = true;
        } else {
            mbNextTrgCancel = false;
            mbNextTrgEnable = false;
        }
    }

    sPad::move();

    for (uint32_t n = 0; n < kPadNum; ++n) {
        Pad& pad = getPad(n);
        if (pad.mBeFlag && pad.mKind != KIND_NONE)
            pad.setRepeatStartTime(kRepeatStart);
        else
            attachPad(n, ATTACH_ALL);
    }
}

int32_t sVyrPad::getPadNoOfPlayer(int32_t player) const
{
    switch (player) {
        case 0:
            return mMainPadNo;
        case 1:
            return mSubPadNo;
        case 2:
        case 3:
            return mPadNo[player - 2];
        default:
            return -1;
    }
}

void sVyrPad::setPadNoOfPlayer(int32_t player, int32_t slot)
{
    switch (player) {
        case 0:
            mMainPadNo = slot;
            break;
        case 1:
            mSubPadNo = slot;
            break;
        case 2:
        case 3:
            mPadNo[player - 2] = slot;
            break;
        default:
            break;
    }
}

const sPad::Pad* sVyrPad::gatedPad(int32_t slot, int32_t level) const
{
    if (mbIgnorePad || slot < 0 || slot >= int32_t(kPadNum) || level < mInputLevel[slot])
        return nullptr;
    return &const_cast<sVyrPad*>(this)->getPad(uint32_t(slot));
}

const sPad::Pad* sVyrPad::gatedPadOfPlayer(int32_t player, int32_t level) const
{
    return gatedPad(getPadNoOfPlayer(player), level);
}

uint32_t sVyrPad::getOn(int32_t player, int32_t level) const
{
    const Pad* pad = gatedPadOfPlayer(player, level);
    return pad ? pad->mOn : 0;
}

uint32_t sVyrPad::getTrg(int32_t player, int32_t level) const
{
    const Pad* pad = gatedPadOfPlayer(player, level);
    return pad ? pad->mTrg : 0;
}

uint32_t sVyrPad::getRep(int32_t player, int32_t level) const
{
    const Pad* pad = gatedPadOfPlayer(player, level);
    return pad ? pad->mRep : 0;
}

int32_t sVyrPad::getLx(int32_t player, int32_t level) const
{
    const Pad* pad = gatedPadOfPlayer(player, level);
    return pad ? pad->mLx : 0;
}

int32_t sVyrPad::getLy(int32_t player, int32_t level) const
{
    const Pad* pad = gatedPadOfPlayer(player, level);
    return pad ? pad->mLy : 0;
}

int32_t sVyrPad::getRx(int32_t player, int32_t level) const
{
    const Pad* pad = gatedPadOfPlayer(player, level);
    return pad ? pad->mRx : 0;
}

int32_t sVyrPad::getRy(int32_t player, int32_t level) const
{
    const Pad* pad = gatedPadOfPlayer(player, level);
    return pad ? pad->mRy : 0;
}

uint8_t sVyrPad::getRT(int32_t player, int32_t level) const
{
    const Pad* pad = gatedPadOfPlayer(player, level);
    return pad ? pad->mRz : 0;
}

uint8_t sVyrPad::getLT(int32_t player, int32_t level) const
{
    const Pad* pad = gatedPadOfPlayer(player, level);
    return pad ? pad->mLz : 0;
}

uint32_t sVyrPad::getTrgOfPad(int32_t slot, int32_t level) const
{
    const Pad* pad = gatedPad(slot, level);
    return pad ? pad->mTrg : 0;
}

bool sVyrPad::selectMainPad()
{
    if (sGuideManagerGUI* guide = sGuideManagerGUI::mpInstance; guide && guide->choosePad(*this))
        return true;
    const sVyrKeyboard* keys = sVyrKeyboard::getInstance();
    for (uint32_t n = 0; n < kPadNum; ++n) {
        if ((getPad(n).mTrg & kSelectButtons) != 0 || (keys && keys->hasKeyboardOrMouseInput())) {
            mMainPadNo = int32_t(n);
            mSubPadNo = -1;
            return true;
        }
    }
    return false;
}

void sVyrPad::resetPadAssignment()
{
    mMainPadNo = 0;
    mSubPadNo = -1;
    mPadNo[0] = mPadNo[1] = 0;
    for (int32_t& word : mWork)
        word = 0;
}

void sVyrPad::vibrateLow(int32_t player, uint16_t start, uint16_t end, uint16_t time)
{
    const int32_t slot = getPadNoOfPlayer(player);
    if (slot >= 0 && slot < int32_t(kPadNum))
        getPad(uint32_t(slot)).vibrateLow(start, end, time);
}

void sVyrPad::vibrateHigh(int32_t player, uint16_t start, uint16_t end, uint16_t time)
{
    const int32_t slot = getPadNoOfPlayer(player);
    if (slot >= 0 && slot < int32_t(kPadNum))
        getPad(uint32_t(slot)).vibrateHigh(start, end, time);
}

void sVyrPad::setInputLevel(uint32_t slot, int32_t level)
{
    if (slot < kPadNum)
        mInputLevel[slot] = level;
}
