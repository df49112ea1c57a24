#pragma once
#include <cstdint>

#include "engine/core/io/text.h"

// Follows a byte-wise parse of one text and tells whether the position is
// inside a multibyte character, in the text's own encoding. Owned by the
// parser that feeds it.
class KxMultiByteScanner {
public:
    virtual ~KxMultiByteScanner() = default;

    // Detects and keeps the encoding of the zero-terminated text and forgets
    // any character in progress.
    void setup(const char* text);
    // Takes the byte at position.
    void feed(const char* text, int32_t position);
    // No character is in progress.
    bool isOutside() const { return mRemaining == 0; }
    // The byte fed last began a multibyte character; for an ASCII text, the
    // byte fed last was the zero.
    bool isAtLead() const;
    KxText::Encoding getEncoding() const { return mEncoding; }

private:
    KxText::Encoding mEncoding = KxText::Encoding::NONE;
    uint8_t mLead = 0;
    uint8_t mLast = 0;
    int32_t mLength = 0;
    int32_t mRemaining = 0;
};
