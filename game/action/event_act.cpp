#include "game/action/event_act.h"

KX_DTI_DEFINE_ABSTRACT(cEventAct, cAction, 0, KxDTI::FLAG_ABSTRACT)

void cEventAct::setOwner(KxObject* sender, uint32_t param)
{
    cAction::setOwner(sender, param);
    mState = STATE_SET;
}

void cEventAct::begin()
{
    mWork = 0;
    if (!hasSender())
        mState = STATE_ABORT;
}

void cEventAct::move()
{
    if (!hasSender())
        mState = STATE_ABORT;
    if (mState <= STATE_RUN)
        mState = STATE_RUN;
    mState = eventStep();
}

void cEventAct::end()
{
    mState = STATE_END;
}
