#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/audio/audio_output.h"

namespace platform::audio {

namespace {

// SDL2 audio: we hand SDL f32 frames at 48000 Hz in the driven channel
// count and let SDL convert to what the device takes. SDL's callback asks
// for any number of bytes, so whole passes are kept in a staging buffer.
class SdlAudioOutput : public AudioOutput {
public:
    explicit SdlAudioOutput(AudioEngine& engine) : mEngine(engine) {}

    ~SdlAudioOutput() override
    {
        if (mDevice != 0) {
            SDL_CloseAudioDevice(mDevice);
        }
        if (mInitialised) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool open()
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return false;
        }
        mInitialised = true;
        SDL_AudioSpec want{};
        want.freq = int(kSampleRate);
        want.format = AUDIO_F32SYS;
        want.channels = 8;
        want.samples = 512;
        want.callback = &SdlAudioOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // First ask what the device has, then drive it at our channel count.
        mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (mDevice == 0) {
            return false;
        }
        mReported = have.channels;
        const uint32_t driven = drivenDeviceChannels(have.channels);
        if (driven != have.channels) {
            SDL_CloseAudioDevice(mDevice);
            want.channels = uint8_t(driven);
            mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (mDevice == 0) {
                return false;
            }
        }
        mChannels = driven;
        mPass.resize(kQuantumFrames * mChannels);
        mPassRead = mPass.size();
        SDL_PauseAudioDevice(mDevice, 0);
        return true;
    }

    uint32_t getDeviceChannels() const override { return mReported; }
    bool isLost() const override { return mDevice != 0 && SDL_GetAudioDeviceStatus(mDevice) == SDL_AUDIO_STOPPED; }

private:
    static void callback(void* user, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlAudioOutput*>(user);
        float* out = reinterpret_cast<float*>(stream);
        uint32_t wanted = uint32_t(len) / sizeof(float);
        while (wanted > 0) {
            if (self->mPassRead == self->mPass.size()) {
                self->mEngine.renderQuantum(self->mPass.data());
                self->mPassRead = 0;
            }
            const uint32_t n = std::min<uint32_t>(wanted, uint32_t(self->mPass.size() - self->mPassRead));
            std::copy_n(self->mPass.data() + self->mPassRead, n, out);
            self->mPassRead += n;
            out += n;
            wanted -= n;
        }
    }

    AudioEngine& mEngine;
    SDL_AudioDeviceID mDevice = 0;
    bool mInitialised = false;
    uint32_t mReported = 2;
    uint32_t mChannels = 2;
    std::vector<float> mPass;
    size_t mPassRead = 0;
};

} // namespace

std::unique_ptr<AudioOutput> createSdlAudioOutput(AudioEngine& engine)
{
    auto output = std::make_unique<SdlAudioOutput>(engine);
    if (!output->open()) {
        return nullptr;
    }
    return output;
}

} // namespace platform::audio
