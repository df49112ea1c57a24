#include "engine/sound/sound_level_meter.h"

#include <new>

#include "engine/sound/channel_level_meter.h"

cSoundLevelMeter::cSoundLevelMeter() : mpMeter(new (std::nothrow) cChannelLevelMeter) {}

cSoundLevelMeter::~cSoundLevelMeter() = default;

void cSoundLevelMeter::setMode(bool enabled, uint32_t layout)
{
    mEnabled = enabled;
    if (enabled) {
        mResetPending = true;
        mLayout = layout;
    }
}

void cSoundLevelMeter::process(const float* samples, uint32_t frames, uint32_t channels)
{
    if (!mpMeter) {
        return;
    }
    if (mResetPending.exchange(false)) {
        mpMeter->reset(channels);
    }
    mpMeter->addSamples(samples, frames, channels);
}

uint32_t cSoundLevelMeter::getWindowLength() const
{
    return mEnabled ? cChannelLevelMeter::kBlockFrames : 0;
}

bool cSoundLevelMeter::isBelow(float thresholdDb)
{
    if (!mpMeter) {
        return false;
    }
    mpMeter->update();
    switch (mLayout) {
        case 1:
            return thresholdDb > *mpMeter->getLevelMono();
        case 2: {
            const float* l = mpMeter->getLevelStereo();
            return thresholdDb > (l[0] + l[1]) * 0.5f;
        }
        case 6: {
            const float* l = mpMeter->getLevel51();
            return thresholdDb > (l[0] + l[1] + l[2] + l[3] + l[4] + l[5]) * 0.16666667f;
        }
        default:
            return thresholdDb > 0.0f;
    }
}
