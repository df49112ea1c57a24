#include "engine/sound/sound_external_handle.h"

void cSoundExternalHandle::reset()
{
    clear();
    bitsPerSample = 16;
    sampleRate = kSampleRate;
    mCategory = 1;
    mpVoice = nullptr;
}
