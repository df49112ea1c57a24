#include "platform/audio/audio_engine.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/audio_output.h"
#include "platform/audio/ms_adpcm_decoder.h"

namespace platform::audio {

namespace {

constexpr uint32_t kMaxQueuedBuffers = 64;
constexpr uint32_t kAdpcmBlockBytesPerChannel = 70;
constexpr uint32_t kAdpcmHeaderBytesPerChannel = 7;
constexpr uint32_t kMaxAdpcmBlockAlign = 4096;
// Sources come first, then submix stages 0-4, then the master.
constexpr int32_t kSourceOrder = 0;
constexpr int32_t kMasterOrder = int32_t(kStageNum) + 1;

float readPcm(const uint8_t* p, uint32_t bits)
{
    switch (bits) {
        case 16:
            return float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * (1.0f / 32768.0f);
        case 24: {
            const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            return float(v) * (1.0f / 8388608.0f);
        }
        default: {
            const int32_t v =
                int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
            return float(double(v) * (1.0 / 2147483648.0));
        }
    }
}

bool validVoiceChannels(uint32_t channels)
{
    return channels == 1 || channels == 2 || channels == 6 || channels == 8;
}

} // namespace

uint32_t drivenDeviceChannels(uint32_t reported)
{
    if (reported >= 8) {
        return 8;
    }
    return reported >= 6 ? 6 : 2;
}

bool WaveFormat::isValid() const
{
    if (sampleRate < kMinSampleRate || sampleRate > kSampleRate) {
        return false;
    }
    if (format == SampleFormat::MsAdpcm) {
        const bool alignOk =
            adpcmBlockAlign == 0 || (adpcmBlockAlign > kAdpcmHeaderBytesPerChannel * channels &&
                                     adpcmBlockAlign <= kMaxAdpcmBlockAlign && adpcmBlockAlign % channels == 0);
        return (channels == 1 || channels == 2) && alignOk;
    }
    return channels >= 1 && channels <= kMaxChannels &&
           (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32);
}

uint32_t WaveFormat::blockAlign() const
{
    if (format == SampleFormat::MsAdpcm) {
        return adpcmBlockAlign != 0 ? adpcmBlockAlign : kAdpcmBlockBytesPerChannel * channels;
    }
    return channels * bitsPerSample / 8;
}

uint32_t WaveFormat::framesPerBlock() const
{
    return format == SampleFormat::MsAdpcm ? MsAdpcm::framesPerBlock(blockAlign(), channels) : 1;
}

// ---------------------------------------------------------------------------

AudioVoice::AudioVoice(AudioEngine& engine, uint32_t channels, int32_t order)
    : mEngine(engine), mChannels(channels), mOrder(order)
{
    if (order != kSourceOrder) {
        mInput.assign(kQuantumFrames * channels, 0.0f);
    }
}

void AudioVoice::setVolume(float volume)
{
    std::lock_guard guard(mEngine.lock());
    mVolume = volume;
}

float AudioVoice::getVolume() const
{
    std::lock_guard guard(mEngine.lock());
    return mVolume;
}

void AudioVoice::setDefaultMatrix(AudioSendState& send)
{
    const uint32_t dst = send.target->mChannels;
    std::fill(std::begin(send.matrix), std::end(send.matrix), 0.0f);
    if (mChannels == 1) {
        // Mono goes to the first two channels of a wider target.
        for (uint32_t d = 0; d < std::min(dst, 2u); ++d) {
            send.matrix[d] = 1.0f;
        }
        return;
    }
    for (uint32_t c = 0; c < std::min(mChannels, dst); ++c) {
        send.matrix[c * mChannels + c] = 1.0f;
    }
}

bool AudioVoice::setOutputVoices(AudioVoice* const* targets, uint32_t count)
{
    std::lock_guard guard(mEngine.lock());
    if (count > kMaxSends) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!mEngine.voiceExists(targets[i]) || targets[i]->mOrder <= mOrder) {
            return false;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        mSends[i] = AudioSendState{};
        mSends[i].target = targets[i];
        setDefaultMatrix(mSends[i]);
    }
    mSendCount = count;
    return true;
}

bool AudioVoice::setOutputMatrix(AudioVoice* target, const float* matrix)
{
    std::lock_guard guard(mEngine.lock());
    for (uint32_t i = 0; i < mSendCount; ++i) {
        if (mSends[i].target == target) {
            std::copy_n(matrix, mChannels * target->mChannels, mSends[i].matrix);
            return true;
        }
    }
    return false;
}

bool AudioVoice::getOutputMatrix(AudioVoice* target, float* outMatrix) const
{
    std::lock_guard guard(mEngine.lock());
    for (uint32_t i = 0; i < mSendCount; ++i) {
        if (mSends[i].target == target) {
            std::copy_n(mSends[i].matrix, mChannels * target->mChannels, outMatrix);
            return true;
        }
    }
    return false;
}

void AudioVoice::setEffect(AudioEffect* effect)
{
    std::lock_guard guard(mEngine.lock());
    mpEffect = effect;
}

void AudioVoice::mixInto(const float* frames)
{
    for (uint32_t i = 0; i < mSendCount; ++i) {
        AudioSendState& send = mSends[i];
        AudioVoice& target = *send.target;
        const uint32_t entries = mChannels * target.mChannels;
        float next[kMaxChannels * kMaxChannels];
        for (uint32_t e = 0; e < entries; ++e) {
            next[e] = send.matrix[e] * mVolume;
        }
        if (!send.started) {
            std::copy_n(next, entries, send.applied);
            send.started = true;
        }
        bool ramp = false;
        for (uint32_t e = 0; e < entries; ++e) {
            ramp |= next[e] != send.applied[e];
        }
        if (!ramp && mChannels == 1) {
            // Mono: one gain per target channel.
            const uint32_t dst = target.mChannels;
            float* out = target.mInput.data();
            for (uint32_t f = 0; f < kQuantumFrames; ++f) {
                for (uint32_t d = 0; d < dst; ++d) {
                    out[f * dst + d] += frames[f] * next[d];
                }
            }
            target.mInputValid = true;
            continue;
        }
        if (!ramp) {
            for (uint32_t f = 0; f < kQuantumFrames; ++f) {
                const float* in = frames + f * mChannels;
                float* out = target.mInput.data() + f * target.mChannels;
                for (uint32_t d = 0; d < target.mChannels; ++d) {
                    float sum = 0.0f;
                    for (uint32_t s = 0; s < mChannels; ++s) {
                        sum += in[s] * next[d * mChannels + s];
                    }
                    out[d] += sum;
                }
            }
            target.mInputValid = true;
            continue;
        }
        // Each gain moves from last pass's value to the new one over the pass.
        for (uint32_t f = 0; f < kQuantumFrames; ++f) {
            const float t = float(f + 1) / float(kQuantumFrames);
            const float* in = frames + f * mChannels;
            float* out = target.mInput.data() + f * target.mChannels;
            for (uint32_t d = 0; d < target.mChannels; ++d) {
                float sum = 0.0f;
                for (uint32_t s = 0; s < mChannels; ++s) {
                    const uint32_t e = d * mChannels + s;
                    sum += in[s] * (send.applied[e] + (next[e] - send.applied[e]) * t);
                }
                out[d] += sum;
            }
        }
        std::copy_n(next, entries, send.applied);
        target.mInputValid = true;
    }
}

// ---------------------------------------------------------------------------

AudioSourceVoice::AudioSourceVoice(AudioEngine& engine, const WaveFormat& format)
    : AudioVoice(engine, format.channels, kSourceOrder), mFormat(format),
      mRateScale(double(format.sampleRate) / double(kSampleRate))
{
    if (format.format == SampleFormat::MsAdpcm) {
        mBlock.resize(size_t(format.framesPerBlock()) * format.channels);
    }
}

bool AudioSourceVoice::submitBuffer(const AudioBuffer& buffer)
{
    std::lock_guard guard(mEngine.lock());
    const uint32_t align = mFormat.blockAlign();
    if (buffer.data == nullptr || buffer.bytes < align || mQueue.size() >= kMaxQueuedBuffers) {
        return false;
    }
    const uint64_t total = uint64_t(buffer.bytes / align) * mFormat.framesPerBlock();
    const uint64_t playEnd = buffer.playLength ? uint64_t(buffer.playBegin) + buffer.playLength : total;
    if (buffer.playBegin >= total || playEnd > total) {
        return false;
    }
    if (buffer.loopCount > 0) {
        const uint64_t loopEnd = buffer.loopLength ? uint64_t(buffer.loopBegin) + buffer.loopLength : playEnd;
        if (buffer.loopBegin >= loopEnd || loopEnd > playEnd) {
            return false;
        }
    }
    AudioBuffer stored = buffer;
    stored.playLength = uint32_t(playEnd - buffer.playBegin);
    mQueue.push_back(stored);
    return true;
}

void AudioSourceVoice::start()
{
    std::lock_guard guard(mEngine.lock());
    mRunning = true;
}

void AudioSourceVoice::stop()
{
    std::lock_guard guard(mEngine.lock());
    mRunning = false;
}

void AudioSourceVoice::flush()
{
    std::lock_guard guard(mEngine.lock());
    if (mQueue.size() > (mHeadStarted ? 1u : 0u)) {
        mQueue.resize(mHeadStarted ? 1 : 0);
    }
}

bool AudioSourceVoice::isRunning() const
{
    std::lock_guard guard(mEngine.lock());
    return mRunning;
}

void AudioSourceVoice::setFrequencyRatio(float ratio)
{
    std::lock_guard guard(mEngine.lock());
    mRatio = std::clamp(ratio, 1.0f / 1024.0f, kMaxFrequencyRatio);
}

float AudioSourceVoice::getFrequencyRatio() const
{
    std::lock_guard guard(mEngine.lock());
    return mRatio;
}

SourceVoiceState AudioSourceVoice::getState() const
{
    std::lock_guard guard(mEngine.lock());
    SourceVoiceState state;
    state.buffersQueued = uint32_t(mQueue.size());
    state.samplesPlayed = mSamplesPlayed;
    state.currentContext = mQueue.empty() ? nullptr : mQueue.front().context;
    return state;
}

void AudioSourceVoice::setCallback(AudioVoiceCallback* callback)
{
    std::lock_guard guard(mEngine.lock());
    mpCallback = callback;
}

void AudioSourceVoice::decodeRun(uint32_t first, uint32_t count, float* outFrames)
{
    const AudioBuffer& head = mQueue.front();
    const uint32_t samples = count * mChannels;
    if (mFormat.format == SampleFormat::Pcm) {
        const uint8_t* p = head.data + size_t(first) * mFormat.blockAlign();
        const uint32_t bytes = mFormat.bitsPerSample / 8;
        if (bytes == 2) {
            for (uint32_t i = 0; i < samples; ++i, p += 2) {
                outFrames[i] = float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * (1.0f / 32768.0f);
            }
        } else {
            for (uint32_t i = 0; i < samples; ++i, p += bytes) {
                outFrames[i] = readPcm(p, mFormat.bitsPerSample);
            }
        }
        return;
    }
    const uint32_t perBlock = mFormat.framesPerBlock();
    for (uint32_t f = 0; f < count; ++f) {
        const uint32_t frame = first + f;
        const uint8_t* block = head.data + size_t(frame / perBlock) * mFormat.blockAlign();
        if (block != mBlockSource) {
            if (!MsAdpcm::decodeBlock(block, mFormat.blockAlign(), mChannels, mBlock.data())) {
                std::fill(mBlock.begin(), mBlock.end(), int16_t(0));
            }
            mBlockSource = block;
        }
        const int16_t* in = mBlock.data() + size_t(frame % perBlock) * mChannels;
        for (uint32_t c = 0; c < mChannels; ++c) {
            outFrames[f * mChannels + c] = float(in[c]) * (1.0f / 32768.0f);
        }
    }
}

void AudioSourceVoice::finishBuffer()
{
    const AudioBuffer done = mQueue.front();
    mQueue.erase(mQueue.begin());
    mHeadStarted = false;
    mBlockSource = nullptr;
    if (done.endOfStream) {
        mSamplesPlayed = 0;
    }
    if (mpCallback) {
        mpCallback->onBufferEnd(done.context);
        if (done.endOfStream) {
            mpCallback->onStreamEnd();
        }
    }
}

uint32_t AudioSourceVoice::readFrames(float* outFrames, uint32_t count)
{
    uint32_t done = 0;
    while (done < count && !mQueue.empty()) {
        const AudioBuffer& head = mQueue.front();
        if (!mHeadStarted) {
            mCursor = head.playBegin;
            mLoopsDone = 0;
            mHeadStarted = true;
        }
        const uint32_t playEnd = head.playBegin + head.playLength;
        uint32_t end = playEnd;
        if (head.loopCount > 0 && (head.loopCount == kLoopInfinite || mLoopsDone < head.loopCount)) {
            const uint32_t loopEnd = head.loopLength ? head.loopBegin + head.loopLength : playEnd;
            if (mCursor == loopEnd) {
                mCursor = head.loopBegin;
                ++mLoopsDone;
            }
            end = loopEnd;
        }
        if (mCursor < end) {
            const uint32_t run = std::min(count - done, end - mCursor);
            decodeRun(mCursor, run, outFrames + size_t(done) * mChannels);
            mCursor += run;
            mSamplesPlayed += run;
            done += run;
            continue;
        }
        finishBuffer();
    }
    std::fill(outFrames + size_t(done) * mChannels, outFrames + size_t(count) * mChannels, 0.0f);
    return done;
}

void AudioSourceVoice::interpolate(const float* stage, float* outFrames) const
{
    // Linear interpolation between the two source frames around the read
    // position; the position advances by the frequency ratio per frame.
    const uint32_t ch = mChannels;
    const double step = double(mRatio) * mRateScale;
    for (uint32_t f = 0; f < kQuantumFrames; ++f) {
        const double position = mFraction + double(f) * step;
        const uint32_t k = uint32_t(position);
        const float t = float(position - double(k));
        const float* a = stage + size_t(k) * ch;
        for (uint32_t c = 0; c < ch; ++c) {
            outFrames[f * ch + c] = a[c] + (a[ch + c] - a[c]) * t;
        }
    }
}

bool AudioSourceVoice::render(float* outFrames)
{
    if (!mRunning) {
        return false;
    }
    const uint32_t ch = mChannels;
    if (!mPrimed) {
        if (mQueue.empty()) {
            return false;
        }
        mStage.resize(size_t(2 * kQuantumFrames + 4) * ch);
        const uint32_t got = readFrames(mStage.data(), 2);
        mADry = got < 1;
        mBDry = got < 2;
        mFraction = 0.0;
        mPrimed = true;
    }
    // Source frames this pass reaches: the two leading ones and those up to
    // one past the last read position.
    const double step = double(mRatio) * mRateScale;
    const double last = mFraction + double(kQuantumFrames) * step;
    const uint32_t staged = uint32_t(last) + 2;
    const uint32_t fresh = readFrames(mStage.data() + 2 * ch, staged - 2);
    const float* stage = mStage.data();
    if (step == 1.0 && mFraction == 0.0) {
        // Unity ratio on a whole frame: the interpolation is a copy.
        std::copy_n(stage, size_t(kQuantumFrames) * ch, outFrames);
    } else {
        interpolate(stage, outFrames);
    }
    const uint32_t k = uint32_t(last);
    mFraction = last - double(k);
    auto dry = [&](uint32_t i) { return i == 0 ? mADry : i == 1 ? mBDry : i - 2 >= fresh; };
    const bool aDry = dry(k), bDry = dry(k + 1);
    mADry = aDry;
    mBDry = bDry;
    std::copy_n(mStage.data() + size_t(k) * ch, 2 * ch, mStage.data());
    if (mADry && mBDry) {
        mPrimed = false; // both frames are silence: wait for new data
    }
    return true;
}

// ---------------------------------------------------------------------------

AudioSubmixVoice::AudioSubmixVoice(AudioEngine& engine, uint32_t channels, uint32_t stage)
    : AudioVoice(engine, channels, int32_t(stage) + 1)
{}

AudioMasterVoice::AudioMasterVoice(AudioEngine& engine, uint32_t channels) : AudioVoice(engine, channels, kMasterOrder)
{}

// ---------------------------------------------------------------------------

AudioEngine::AudioEngine(AudioBackend backend, uint32_t nullDeviceChannels)
{
    mOutput = createAudioOutput(backend, *this, nullDeviceChannels);
    if (mOutput) {
        std::lock_guard guard(mLock);
        mDeviceChannels = drivenDeviceChannels(mOutput->getDeviceChannels());
    }
}

AudioEngine::~AudioEngine()
{
    // The output's thread stops before the voices it renders go away.
    mOutput.reset();
}

void AudioEngine::startEngine()
{
    mRunning = true;
}

void AudioEngine::stopEngine()
{
    mRunning = false;
}

bool AudioEngine::hadCriticalError() const
{
    return mCriticalError.load() || (mOutput && mOutput->isLost());
}

bool AudioEngine::voiceExists(const AudioVoice* voice) const
{
    for (const auto& v : mVoices) {
        if (v.get() == voice) {
            return true;
        }
    }
    return false;
}

AudioMasterVoice* AudioEngine::createMasterVoice(uint32_t channels)
{
    std::lock_guard guard(mLock);
    if (!isReady() || mpMaster != nullptr || channels != mDeviceChannels) {
        return nullptr;
    }
    mpMaster = new AudioMasterVoice(*this, channels);
    mVoices.emplace_back(mpMaster);
    return mpMaster;
}

AudioSubmixVoice* AudioEngine::createSubmixVoice(uint32_t channels, uint32_t stage)
{
    std::lock_guard guard(mLock);
    if (!isReady() || !validVoiceChannels(channels) || stage >= kStageNum) {
        return nullptr;
    }
    auto* voice = new AudioSubmixVoice(*this, channels, stage);
    mVoices.emplace_back(voice);
    if (mpMaster) {
        AudioVoice* master = mpMaster;
        voice->setOutputVoices(&master, 1);
    }
    return voice;
}

AudioSourceVoice* AudioEngine::createSourceVoice(const WaveFormat& format)
{
    std::lock_guard guard(mLock);
    if (!isReady() || !format.isValid()) {
        return nullptr;
    }
    auto* voice = new AudioSourceVoice(*this, format);
    mVoices.emplace_back(voice);
    if (mpMaster) {
        AudioVoice* master = mpMaster;
        voice->setOutputVoices(&master, 1);
    }
    return voice;
}

void AudioEngine::destroyVoice(AudioVoice* voice)
{
    std::lock_guard guard(mLock);
    auto it = std::find_if(mVoices.begin(), mVoices.end(), [voice](const auto& v) { return v.get() == voice; });
    if (it == mVoices.end()) {
        return;
    }
    // No voice keeps sending to the one that goes.
    for (auto& v : mVoices) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < v->mSendCount; ++i) {
            if (v->mSends[i].target != voice) {
                v->mSends[kept++] = v->mSends[i];
            }
        }
        v->mSendCount = kept;
    }
    if (voice == mpMaster) {
        mpMaster = nullptr;
    }
    mVoices.erase(it);
}

void AudioEngine::renderQuantum(float* outFrames)
{
    std::lock_guard guard(mLock);
    const uint32_t deviceSamples = kQuantumFrames * mDeviceChannels;
    std::fill_n(outFrames, deviceSamples, 0.0f);
    if (!mRunning) {
        return;
    }
    for (auto& v : mVoices) {
        if (v->mOrder != kSourceOrder) {
            std::fill(v->mInput.begin(), v->mInput.end(), 0.0f);
            v->mInputValid = false;
        }
    }
    mScratch.resize(kQuantumFrames * kMaxChannels);
    // Index loops: a buffer-end callback may create voices.
    for (size_t i = 0; i < mVoices.size(); ++i) {
        AudioVoice* v = mVoices[i].get();
        if (v->mOrder != kSourceOrder) {
            continue;
        }
        bool valid = static_cast<AudioSourceVoice*>(v)->render(mScratch.data());
        if (v->mpEffect) {
            v->mpEffect->process(mScratch.data(), kQuantumFrames, v->mChannels, valid);
        }
        if (valid) {
            v->mixInto(mScratch.data());
        }
    }
    for (int32_t order = 1; order <= int32_t(kStageNum); ++order) {
        for (size_t i = 0; i < mVoices.size(); ++i) {
            AudioVoice* v = mVoices[i].get();
            if (v->mOrder != order) {
                continue;
            }
            bool valid = v->mInputValid;
            if (v->mpEffect) {
                v->mpEffect->process(v->mInput.data(), kQuantumFrames, v->mChannels, valid);
            }
            if (valid) {
                v->mixInto(v->mInput.data());
            }
        }
    }
    if (mpMaster) {
        bool valid = mpMaster->mInputValid;
        if (mpMaster->mpEffect) {
            mpMaster->mpEffect->process(mpMaster->mInput.data(), kQuantumFrames, mpMaster->mChannels, valid);
        }
        if (valid) {
            for (uint32_t s = 0; s < deviceSamples; ++s) {
                outFrames[s] = mpMaster->mInput[s] * mpMaster->mVolume;
            }
        }
    }
}

void AudioEngine::pump(uint32_t quanta)
{
    if (!mOutput || !mOutput->isManual()) {
        return;
    }
    std::lock_guard guard(mLock);
    for (uint32_t q = 0; q < quanta; ++q) {
        const size_t at = mCapture.size();
        mCapture.resize(at + kQuantumFrames * mDeviceChannels);
        renderQuantum(mCapture.data() + at);
    }
}

std::vector<float> AudioEngine::takeCapture()
{
    std::lock_guard guard(mLock);
    return std::move(mCapture);
}

} // namespace platform::audio
