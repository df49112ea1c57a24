// Parses arbitrary bytes as JSON, whole and in small stream pieces, and
// checks that both give the same events, that the events nest, and that an
// error is reported exactly once and only with a false result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/io/json_parser.h"
#include "tests/engine/core/io/chunked_stream.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Logs the events and checks their nesting as they come.
class CheckingHandler : public KxJsonHandler {
public:
    void onStartArray() override { open('['); }
    void onEndArray() override { close('['); }
    void onStartObject() override { open('{'); }
    void onEndObject() override { close('{'); }
    void onKey(const char* text, int32_t length) override
    {
        check(!mOpen.empty() && mOpen.back() == '{');
        addText('k', text, length);
    }
    void onString(const char* text, int32_t length) override { addText('s', text, length); }
    void onDouble(double value) override { add('d', std::to_string(value)); }
    void onInteger(int64_t value) override { add('i', std::to_string(value)); }
    void onInt64(int64_t value) override { add('I', std::to_string(value)); }
    void onTrue() override { add('t', {}); }
    void onFalse() override { add('f', {}); }
    void onNull() override { add('n', {}); }
    void onError(const char* message) override
    {
        check(message != nullptr && message[0] != 0);
        add('E', message);
        KxJsonHandler::onError(message);
    }

    bool isClosed() const { return mOpen.empty(); }
    const std::string& log() const { return mLog; }

private:
    void open(char kind)
    {
        mOpen += kind;
        add(kind, {});
    }
    void close(char kind)
    {
        check(!mOpen.empty() && mOpen.back() == kind);
        mOpen.pop_back();
        add(kind == '[' ? ']' : '}', {});
    }
    void addText(char kind, const char* text, int32_t length)
    {
        check(text != nullptr && length >= 0 && text[length] == 0);
        const std::string_view value(text, size_t(length));
        check(value.find('\0') == std::string_view::npos);
        add(kind, value);
    }
    void add(char kind, std::string_view value)
    {
        check(!mFailed); // nothing after an error
        mLog += kind;
        mLog += value;
        mLog += '\x1F';
    }

    std::string mOpen;
    std::string mLog;
};

struct Run {
    bool ok;
    bool complete;
    std::string log;
};

Run parse(std::string_view input, uint32_t piece)
{
    ChunkedStream stream(input, piece);
    KxJsonParser parser(&stream);
    CheckingHandler handler;
    const bool ok = parser.parse(&handler);
    check(ok != handler.mFailed);
    check(!parser.isComplete() || (ok && handler.isClosed()));
    return {ok, parser.isComplete(), handler.log()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Run whole = parse(input, UINT32_MAX);
    const Run pieces = parse(input, 1 + size % 7);
    check(whole.ok == pieces.ok && whole.complete == pieces.complete && whole.log == pieces.log);
    return 0;
}
