#pragma once
#include <cstdint>

class KxAllocator;

// The engine's text value: immutable 8-bit text in a reference-counted block
// shared between copies. The null handle is the empty text; there is never a
// block of length 0. Every change builds a new block, so a block can be read
// from any thread while copies in other threads come and go (the count
// changes by interlocked operations). One handle is not safe for concurrent
// writes.
//
// Blocks come from the text allocator (the default allocator until the
// game's heap set-up points it at the STRING category's allocator) and go
// back to the allocator that made them. A block that cannot be allocated
// leaves the null handle: the result is the empty text, never a stop.
class KxString {
public:
    KxString() = default;
    // A null or empty text gives the null handle.
    KxString(const char* text);
    KxString(const KxString& other);
    KxString(KxString&& other) noexcept;
    ~KxString();

    KxString& operator=(const KxString& other);
    KxString& operator=(KxString&& other) noexcept;
    KxString& operator=(const char* text)
    {
        assign(text);
        return *this;
    }

    // Drops this handle's reference and leaves the null handle.
    void release();
    // The string's own characters (or a part of them) are safe to pass.
    void assign(const char* text);
    // Appending to the null handle shares the appended text's block.
    void append(const char* text);
    void append(const KxString& other);
    // Appending the zero character changes nothing.
    void appendChar(char c);
    // vsnprintf into a buffer from the TEMPORARY category, truncated to 1022
    // characters. Arguments may point into this string's own text.
    KxString& format(const char* formatText, ...) __attribute__((format(printf, 2, 3)));

    // Never null: a null handle reads as the empty text.
    const char* getText() const;
    uint32_t getLength() const;
    bool isEmpty() const { return mpBlock == nullptr; }
    // Handles sharing this block; 0 for the null handle.
    uint32_t getReferenceCount() const;

    // Byte difference (unsigned) of the first differing character of a and b
    // within a's length, else 0. Meant for strings of equal length.
    static int32_t compare(const KxString& a, const KxString& b);
    // 0 when equal, else the sign of text minus string at the first byte that
    // differs (unsigned). A null text reads as the empty text.
    int32_t compareText(const char* text) const;
    // Orders shorter strings first, equal lengths by compare; a null handle
    // is below every non-empty string.
    static bool isLess(const KxString& a, const KxString& b);

    bool operator==(const KxString& other) const;
    bool operator==(const char* text) const { return compareText(text) == 0; }

    // Where new blocks come from; null restores the default allocator.
    static void setAllocator(KxAllocator* allocator);
    static KxAllocator* getAllocator();

private:
    struct Block;

    explicit KxString(Block* block) : mpBlock(block) {}
    static Block* build(const char* text, uint32_t length);
    static Block* concat(const Block* a, const Block* b);
    static void releaseBlock(Block* block);

    Block* mpBlock = nullptr;
};

// Holds one string; destroying the holder releases it.
class KxStringHolder {
public:
    virtual ~KxStringHolder() = default;
    KxString mString;
};

// Copies a zero-terminated text to dest (at most capacity - 1 characters and
// a terminator; nothing when capacity is 0) and returns the position just
// past the source's terminator, for stepping through a packed list of texts.
const char* strcpyNext(char* dest, uint32_t capacity, const char* source);

// The first occurrence of pattern in text, bytes below 0x80 compared without
// regard to case and other bytes exactly; null when absent or when the
// pattern is empty.
const char* findTextNoCase(const char* text, const char* pattern);
