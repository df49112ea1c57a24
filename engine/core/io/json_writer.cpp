#include "engine/core/io/json_writer.h"

#include <charconv>

#include "engine/core/io/stream.h"

KxJsonWriter::~KxJsonWriter()
{
    flush();
}

bool KxJsonWriter::startObject()
{
    putPending();
    put('{');
    return !mbError;
}

bool KxJsonWriter::startArray()
{
    putPending();
    put('[');
    return !mbError;
}

bool KxJsonWriter::writeKey(const char* text)
{
    if (mbPendingComma)
        put(',');
    mbPendingComma = false;
    putEscaped(text, false);
    mbPendingColon = true;
    return !mbError;
}

bool KxJsonWriter::writeString(const char* text)
{
    putPending();
    putEscaped(text, true);
    endValue();
    return !mbError;
}

bool KxJsonWriter::writeInt64(int64_t value)
{
    putPending();
    char digits[64];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof(digits), value);
    for (const char* p = digits; p < r.ptr; ++p)
        put(*p);
    endValue();
    return !mbError;
}

void KxJsonWriter::endValue()
{
    mbPendingColon = false;
    mbPendingComma = true;
}

bool KxJsonWriter::endObject()
{
    return closeWith('}');
}

bool KxJsonWriter::endArray()
{
    return closeWith(']');
}

bool KxJsonWriter::flush()
{
    if (mUsed != 0 && !mbError) {
        if (!mpStream || mpStream->write(mBuffer, mUsed) != mUsed)
            mbError = true;
    }
    mUsed = 0;
    return !mbError;
}

bool KxJsonWriter::closeWith(char c)
{
    put(c);
    return flush();
}

void KxJsonWriter::put(char c)
{
    if (mbError)
        return;
    mBuffer[mUsed++] = c;
    if (mUsed >= kFlushMark)
        flush();
}

void KxJsonWriter::putPending()
{
    if (mbPendingColon)
        put(':');
    if (mbPendingComma)
        put(',');
    mbPendingColon = false;
    mbPendingComma = false;
}

// Quotes, backslashes and control characters are escaped, and '/' in
// values; every other byte passes as it is. Keys keep their '/', which the
// reader takes only unescaped there.
void KxJsonWriter::putEscaped(const char* text, bool escapeSlash)
{
    static constexpr char kHex[] = "0123456789abcdef";
    put('"');
    for (const char* p = text ? text : ""; *p != 0; ++p) {
        const uint8_t c = uint8_t(*p);
        char escape = 0;
        switch (c) {
            case '\b':
                escape = 'b';
                break;
            case '\t':
                escape = 't';
                break;
            case '\n':
                escape = 'n';
                break;
            case '\f':
                escape = 'f';
                break;
            case '\r':
                escape = 'r';
                break;
            case '/':
                escape = escapeSlash ? '/' : 0;
                break;
            case '"':
            case '\\':
                escape = char(c);
                break;
            default:
                break;
        }
        if (escape != 0) {
            put('\\');
            put(escape);
        } else if (c < 0x20) {
            const char unicode[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            for (char e : unicode)
                put(e);
        } else {
            put(char(c));
        }
    }
    put('"');
}
