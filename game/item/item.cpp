#include "game/item/item.h"

KX_DTI_DEFINE(uItem, uCoord, 0, 0)

void uItem::startTimer(float t)
{
    if (t <= -1.0f) {
        mbTimerRunning = false;
        return;
    }
    mTimer = t == 1.0f ? 90.0f : t;
    mbTimerRunning = true;
}
