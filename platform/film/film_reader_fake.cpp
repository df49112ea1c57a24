#include "platform/film/film_reader_fake.h"

#include <algorithm>

namespace platform::film {

using namespace nFilmResult;

bool FakeReader::fails(const char* name) const
{
    return std::find(failing.begin(), failing.end(), name) != failing.end();
}

uint32_t FakeReader::open(ByteSource* source)
{
    uint8_t byte = 0;
    uint32_t got = 0;
    if (fails("open") || !source || source->Read(&byte, 1, &got) != S_OK)
        return E_FAIL;
    chosenFormat.assign(outputs.size(), 0xFFFFFFFFu);
    return S_OK;
}

uint32_t FakeReader::getOutputCount(uint32_t* count)
{
    *count = uint32_t(outputs.size());
    return S_OK;
}

uint32_t FakeReader::getOutputProps(uint32_t output, MediaType* type)
{
    if (output >= outputs.size())
        return E_INVALIDARG;
    *type = outputs[output].current;
    return S_OK;
}

uint32_t FakeReader::getOutputFormatCount(uint32_t output, uint32_t* count)
{
    if (output >= outputs.size())
        return E_INVALIDARG;
    *count = uint32_t(outputs[output].formats.size());
    return S_OK;
}

uint32_t FakeReader::getOutputFormat(uint32_t output, uint32_t format, MediaType* type)
{
    if (fails("getOutputFormat") || output >= outputs.size() || format >= outputs[output].formats.size())
        return E_INVALIDARG;
    *type = outputs[output].formats[format];
    return S_OK;
}

uint32_t FakeReader::setOutputProps(uint32_t output, const MediaType& type)
{
    if (fails("setOutputProps") || output >= outputs.size())
        return E_FAIL;
    const std::vector<MediaType>& formats = outputs[output].formats;
    for (uint32_t f = 0; f < formats.size(); ++f) {
        const MediaType& m = formats[f];
        if (m.kind == type.kind && m.subtype == type.subtype && m.width == type.width && m.height == type.height &&
            m.samplesPerSecond == type.samplesPerSecond && m.bitsPerSample == type.bitsPerSample &&
            m.channels == type.channels) {
            chosenFormat[output] = f;
            outputs[output].current = type;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

uint32_t FakeReader::getStreamNumberForOutput(uint32_t output, uint16_t* stream)
{
    if (output >= outputs.size())
        return E_INVALIDARG;
    *stream = outputs[output].stream;
    return S_OK;
}

uint32_t FakeReader::setOutputSetting(uint32_t output, const char* name, uint32_t)
{
    return fails(name) || output >= outputs.size() ? E_FAIL : S_OK;
}

uint32_t FakeReader::getDuration(uint64_t* value)
{
    if (!hasDuration)
        return E_FAIL;
    *value = duration;
    return S_OK;
}

uint32_t FakeReader::setReadStreamSamples(uint16_t, bool)
{
    return S_OK;
}

uint32_t FakeReader::setRange(uint64_t start, int64_t)
{
    if (fails("setRange"))
        return E_FAIL;
    ranges.push_back(start);
    mNext = 0;
    while (mNext < samples.size() && samples[mNext].time < start)
        ++mNext;
    return S_OK;
}

uint32_t FakeReader::getNextSample(Sample* sample)
{
    ++sampleCalls;
    if (mNext >= samples.size())
        return NS_E_NO_MORE_SAMPLES;
    const ScriptedSample& s = samples[mNext++];
    if (s.result != S_OK)
        return s.result;
    sample->data = s.bytes.empty() ? nullptr : s.bytes.data();
    sample->length = uint32_t(s.bytes.size());
    sample->time = s.time;
    sample->duration = s.duration;
    sample->flags = s.flags;
    sample->stream = s.stream;
    return S_OK;
}

} // namespace platform::film
