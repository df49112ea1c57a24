#include "engine/sound/sound_thread.h"

#include "engine/sound/sound_system.h"

namespace {

constexpr int kPriorityAboveNormal = 1;
constexpr int kPriorityNormal = 0;

} // namespace

cSoundUpdateThread::cSoundUpdateThread(sSound& sound) : KxThread(kStackSize, 0, "sSound::UpdateThread"), mSound(sound)
{
    setPriority(kPriorityAboveNormal);
}

void cSoundUpdateThread::run(uint32_t)
{
    while (!isEnding()) {
        mSound.getClock().sleep(mSound.getUpdateSleepMs());
        mSound.tick();
    }
}

cSoundLoadThread::cSoundLoadThread(sSound& sound) : KxThread(kStackSize, 0, "sSound::LoadThread"), mSound(sound)
{
    setPriority(kPriorityNormal);
}

void cSoundLoadThread::run(uint32_t)
{
    while (!isEnding()) {
        mSound.getClock().sleep(kPeriodMs);
        mSound.feedStreams();
    }
}
