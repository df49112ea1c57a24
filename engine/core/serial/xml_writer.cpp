#include "engine/core/serial/xml_writer.h"

#include <cstring>

#include "engine/core/io/multi_byte_scanner.h"
#include "engine/core/io/stream.h"
#include "engine/core/io/text.h"
#include "engine/core/memory/allocator.h"

namespace {

// Room for a whole buffer after conversion: a Shift-JIS byte becomes at
// most three UTF-8 bytes, a UTF-8 sequence never more Shift-JIS bytes.
constexpr uint32_t kUtf8Capacity = 24577;
constexpr uint32_t kSjisCapacity = 4097;

KxAllocator* temporaryAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

// The escape of one byte, or null when it is written as it is.
const char* escapeOf(uint8_t c, char (&hex)[8])
{
    switch (c) {
        case '"':
            return "&quot;";
        case '&':
            return "&amp;";
        case '\'':
            return "&apos;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            break;
    }
    if (c == 0 || c > 31)
        return nullptr;
    static constexpr char kDigits[] = "0123456789abcdef";
    char* p = hex;
    for (const char* s = "&#x"; *s; ++s)
        *p++ = *s;
    if (c >= 16)
        *p++ = '1';
    *p++ = kDigits[c & 15];
    *p++ = ';';
    *p = 0;
    return hex;
}

} // namespace

KxXmlWriter::~KxXmlWriter()
{
    flush();
    if (mpConverted)
        temporaryAllocator()->free(mpConverted);
}

void KxXmlWriter::flushStream()
{
    if (mpStream)
        mpStream->flush();
}

void KxXmlWriter::beginDocument()
{
    mDepth = 0;
    mLength = 0;
    writeDeclaration("xml", "version=\"1.0\" encoding=\"utf-8\"");
}

void KxXmlWriter::writeDeclaration(const char* name, const char* text)
{
    put("<?");
    append(name, false);
    put(' ');
    append(text, false);
    put("?>");
    newLine();
}

void KxXmlWriter::closeStartTag()
{
    Element& parent = mElements[mDepth - 1];
    if (parent.startTagOpen) {
        put('>');
        newLine();
        parent.startTagOpen = false;
    }
    ++parent.children;
}

void KxXmlWriter::beginElement(const char* name)
{
    if (mDepth == kMaxDepth) {
        mbError = true;
        return;
    }
    if (mDepth > 0)
        closeStartTag();
    writeIndent(mDepth);
    put('<');
    append(name, true);
    mElements[mDepth++] = {name, true, 0};
}

void KxXmlWriter::addAttribute(const char* name, const char* value)
{
    put(' ');
    append(name, true);
    put("=\"");
    append(value, true);
    put('"');
}

void KxXmlWriter::endElement()
{
    if (mDepth == 0)
        return;
    const Element& e = mElements[mDepth - 1];
    if (e.children != 0) {
        writeIndent(mDepth - 1);
        put("</");
        append(e.name, true);
        put('>');
        newLine();
    } else if (e.startTagOpen) {
        put("/>");
        newLine();
    }
    --mDepth;
}

bool KxXmlWriter::endDocument()
{
    const bool ok = flush();
    mDepth = 0;
    return ok;
}

bool KxXmlWriter::flush()
{
    if (mbError || mLength == 0)
        return !mbError;
    const char* out = mBuffer;
    uint32_t size = mLength;
    const KxText::Encoding encoding =
        mConversion == CONVERSION_NONE ? KxText::Encoding::NONE : KxText::detectEncoding(mBuffer, int32_t(mLength));
    const bool toUtf8 = mConversion == CONVERSION_SJIS_TO_UTF8 && encoding == KxText::Encoding::SJIS;
    const bool toSjis = mConversion == CONVERSION_UTF8_TO_SJIS &&
                        (encoding == KxText::Encoding::UTF8 || encoding == KxText::Encoding::UTF8_BOM);
    if (toUtf8 || toSjis) {
        const uint32_t capacity = toUtf8 ? kUtf8Capacity : kSjisCapacity;
        if (!mpConverted)
            mpConverted = static_cast<char*>(temporaryAllocator()->allocate(kUtf8Capacity, 16));
        const int32_t n = !mpConverted ? -1
                          : toUtf8     ? KxText::sjisToUtf8(mBuffer, int32_t(mLength), mpConverted, int32_t(capacity))
                                       : KxText::utf8ToSjis(mBuffer, int32_t(mLength), mpConverted, int32_t(capacity));
        if (n > 0) {
            out = mpConverted;
            size = static_cast<uint32_t>(n - 1); // up to the terminating zero
        }
    }
    mLength = 0;
    if (size != 0 && (!mpStream || mpStream->write(out, size) != size))
        mbError = true;
    return !mbError;
}

void KxXmlWriter::put(char c)
{
    if (mbError)
        return;
    mBuffer[mLength++] = c;
    if (mLength >= kFlushMark)
        flush();
}

void KxXmlWriter::put(const char* text)
{
    for (; *text; ++text)
        put(*text);
}

void KxXmlWriter::append(const char* text, bool escape)
{
    if (!text)
        return;
    const bool multiByte = mConversion != CONVERSION_NONE;
    KxMultiByteScanner scanner;
    if (multiByte)
        scanner.setup(text);
    char hex[8];
    for (uint32_t i = 0; text[i] != 0 && !mbError;) {
        if (multiByte) {
            scanner.feed(text, int32_t(i));
            if (!scanner.isOutside()) {
                // A whole multibyte character, never split by a flush.
                uint32_t n = 1;
                while (!scanner.isOutside() && text[i + n] != 0)
                    scanner.feed(text, int32_t(i + n++));
                if (mLength + n > kFlushMark)
                    flush();
                if (mbError)
                    return;
                std::memcpy(mBuffer + mLength, text + i, n);
                mLength += n;
                if (mLength >= kFlushMark)
                    flush();
                i += n;
                continue;
            }
        }
        const char* escaped = escape ? escapeOf(uint8_t(text[i]), hex) : nullptr;
        if (escaped)
            put(escaped);
        else
            put(text[i]);
        ++i;
    }
}

void KxXmlWriter::writeEscaped(const char* text)
{
    append(text, true);
}

void KxXmlWriter::writeRaw(const char* text)
{
    append(text, false);
}

void KxXmlWriter::writeIndent(uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        put('\t');
}

void KxXmlWriter::newLine()
{
    put("\r\n");
}
