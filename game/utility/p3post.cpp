#include "game/utility/p3post.h"

KX_DTI_DEFINE(cP3post, KxObject, 0, 0)

cP3post::~cP3post() = default;

void cP3post::closeFileUnlessKept()
{
    if (!mbKeepFile)
        mFile.close();
}

void cP3post::onComplete(int32_t status)
{
    mBuffer.clear();
    mBuffer.shrink_to_fit();
    if (status == kStatusOk && mbContinue) {
        // States 2 and 4 wait for their step's answer; the next step follows.
        if (mState == 2 || mState == 4)
            --mState;
        return;
    }
    closeFileUnlessKept();
    mResult = status == kStatusOk ? RESULT_SUCCESS : RESULT_FAILURE;
    mState = 0;
}

void cP3post::onResult(int32_t result)
{
    mResult = result;
    mState = 0;
}
