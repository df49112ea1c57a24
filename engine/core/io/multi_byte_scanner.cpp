#include "engine/core/io/multi_byte_scanner.h"

namespace {

bool isUtf8(KxText::Encoding encoding)
{
    return encoding == KxText::Encoding::UTF8 || encoding == KxText::Encoding::UTF8_BOM;
}

} // namespace

void KxMultiByteScanner::setup(const char* text)
{
    mEncoding = KxText::detectEncoding(text, -1);
    mLead = 0;
    mLast = 0;
    mLength = 0;
    mRemaining = 0;
}

void KxMultiByteScanner::feed(const char* text, int32_t position)
{
    const uint8_t b = uint8_t(text[position]);
    if (mRemaining == 0) {
        int32_t length = 0;
        if (mEncoding == KxText::Encoding::SJIS && ((b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)))
            length = 2;
        else if (isUtf8(mEncoding) && KxText::utf8SequenceLength(b) > 1)
            length = KxText::utf8SequenceLength(b);
        if (length != 0) {
            mLead = b;
            mLength = length;
            mRemaining = length;
        }
    }
    mLast = b;
    if (mRemaining != 0 && --mRemaining == 0) {
        mLead = 0;
        mLength = 0;
    }
}

bool KxMultiByteScanner::isAtLead() const
{
    if (mEncoding == KxText::Encoding::SJIS || isUtf8(mEncoding))
        return mLength != 0 && mRemaining == mLength - 1 && mLead == mLast;
    if (mEncoding == KxText::Encoding::ASCII)
        return mLead == mLast;
    return false;
}
