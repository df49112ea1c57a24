#include "platform/audio/audio_output.h"

namespace platform::audio {

std::unique_ptr<AudioOutput> createAudioOutput(AudioBackend backend, AudioEngine& engine, uint32_t nullDeviceChannels)
{
    switch (backend) {
        case AudioBackend::Sdl:
            return createSdlAudioOutput(engine);
        case AudioBackend::NullManual:
            return createNullAudioOutput(engine, nullDeviceChannels, false);
        case AudioBackend::NullRealTime:
            return createNullAudioOutput(engine, nullDeviceChannels, true);
        case AudioBackend::NoDevice:
            return nullptr;
        case AudioBackend::Automatic:
            break;
    }
    if (auto output = createSdlAudioOutput(engine)) {
        return output;
    }
    return createNullAudioOutput(engine, nullDeviceChannels, true);
}

} // namespace platform::audio
