// The JSON parser against RapidJSON's SAX reader on the same generated text
// of about 1 MB: objects with keys, strings (some with escapes), integers,
// reals, keywords and nested containers.
#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string>

#include "engine/core/io/json_parser.h"
#include "engine/core/io/memory_stream.h"

namespace {

const std::string& sampleText()
{
    static const std::string text = [] {
        std::string s = "[";
        for (int i = 0; s.size() < (1u << 20); ++i) {
            if (i != 0)
                s += ',';
            s += R"({"id":)" + std::to_string(i * 7919) + R"(,"name":"player_)" + std::to_string(i) +
                 R"(\u00e9","message":"line one\nline \"two\"","score":)" + std::to_string(i % 1000) + '.' +
                 std::to_string(i % 97) + R"(,"ratio":)" + std::to_string(i % 13) + R"(e-3,"active":)" +
                 (i % 2 ? "true" : "false") + R"(,"clan":null,"tags":["red","blue",")" + std::to_string(i % 5) +
                 R"("],"position":{"x":-)" + std::to_string(i % 301) + R"(,"y":)" + std::to_string(i % 59) +
                 R"(,"z":1.5}})";
        }
        s += "]";
        return s;
    }();
    return text;
}

// Both sides do the same small work per event.
struct Tally {
    uint64_t events = 0;
    uint64_t bytes = 0;
    double sum = 0;
};

class KxTally : public KxJsonHandler {
public:
    void onStartArray() override { ++tally.events; }
    void onEndArray() override { ++tally.events; }
    void onStartObject() override { ++tally.events; }
    void onEndObject() override { ++tally.events; }
    void onKey(const char*, int32_t length) override { text(length); }
    void onString(const char*, int32_t length) override { text(length); }
    void onDouble(double value) override { number(value); }
    void onInt64(int64_t value) override { number(double(value)); }
    void onTrue() override { ++tally.events; }
    void onFalse() override { ++tally.events; }
    void onNull() override { ++tally.events; }

    Tally tally;

private:
    void text(int32_t length)
    {
        ++tally.events;
        tally.bytes += uint64_t(length);
    }
    void number(double value)
    {
        ++tally.events;
        tally.sum += value;
    }
};

struct RapidTally : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidTally> {
    bool Null() { return event(); }
    bool Bool(bool) { return event(); }
    bool Int(int value) { return number(value); }
    bool Uint(unsigned value) { return number(value); }
    bool Int64(int64_t value) { return number(double(value)); }
    bool Uint64(uint64_t value) { return number(double(value)); }
    bool Double(double value) { return number(value); }
    bool String(const char*, rapidjson::SizeType length, bool) { return text(length); }
    bool Key(const char*, rapidjson::SizeType length, bool) { return text(length); }
    bool StartObject() { return event(); }
    bool EndObject(rapidjson::SizeType) { return event(); }
    bool StartArray() { return event(); }
    bool EndArray(rapidjson::SizeType) { return event(); }

    bool event()
    {
        ++tally.events;
        return true;
    }
    bool text(rapidjson::SizeType length)
    {
        tally.bytes += length;
        return event();
    }
    bool number(double value)
    {
        tally.sum += value;
        return event();
    }

    Tally tally;
};

bool parseKx(const std::string& text, Tally& tally)
{
    KxMemoryStream stream(const_cast<char*>(text.data()), uint32_t(text.size()), KxMemoryStream::FLAG_READ);
    KxJsonParser parser(&stream);
    KxTally handler;
    const bool ok = parser.parse(&handler) && parser.isComplete();
    tally = handler.tally;
    return ok;
}

bool parseRapid(const std::string& text, Tally& tally)
{
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    RapidTally handler;
    const bool ok = !reader.Parse(stream, handler).IsError();
    tally = handler.tally;
    return ok;
}

// Both parsers see the same events and text bytes, so they do the same work.
bool sameWork(const std::string& text)
{
    Tally kx, rapid;
    return parseKx(text, kx) && parseRapid(text, rapid) && kx.events == rapid.events && kx.bytes == rapid.bytes;
}

template <bool (*parse)(const std::string&, Tally&)>
void BM_Parse(benchmark::State& state)
{
    const std::string& text = sampleText();
    if (!sameWork(text))
        state.SkipWithError("the parsers disagree on the sample");
    for (auto _ : state) {
        Tally tally;
        if (!parse(text, tally))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(tally);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Parse<parseKx>)->Name("KxJsonParser")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse<parseRapid>)->Name("RapidJsonReader")->Unit(benchmark::kMillisecond);

} // namespace
