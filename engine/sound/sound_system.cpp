#include "engine/sound/sound_system.h"

KX_DTI_DEFINE(sSound, cSystem, 0, 0)

sSound* sSound::mpInstance = nullptr;

sSound::sSound()
{
    mpInstance = this;
}

sSound::~sSound()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

int32_t sSound::findRecentPick(const void* object, uint32_t number)
{
    ScopedLock guard(*this);
    uint32_t index = mRecentCursor;
    for (uint32_t step = 1; step < kRecentRequestNum; ++step) {
        index = (index + kRecentRequestNum - 1) % kRecentRequestNum;
        const RecentRequest& record = mRecentRequest[index];
        if (!record.mpObject)
            return -1;
        if (record.mpObject == object && record.mNumber == static_cast<uint16_t>(number))
            return record.mValue;
    }
    return -1;
}

void sSound::rememberPick(const void* object, uint32_t number, uint32_t value)
{
    ScopedLock guard(*this);
    mRecentRequest[mRecentCursor] = {object, static_cast<uint16_t>(number), static_cast<uint16_t>(value)};
    mRecentCursor = (mRecentCursor + 1) % kRecentRequestNum;
}

void sSound::forgetRecentPick(const void* object, uint32_t number)
{
    ScopedLock guard(*this);
    for (RecentRequest& record : mRecentRequest)
        if (record.mpObject == object && record.mNumber == static_cast<uint16_t>(number))
            record.mpObject = nullptr;
}

uint32_t sSound::findStreamHandle(const cResource*, int32_t, int32_t)
{
    return 0;
}
