#include "engine/core/base/string.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/core/memory/allocator.h"
#include "engine/core/memory/default_allocator.h"
#include "platform/interlocked.h"

// The block: count and length, then the allocator that made it (a block
// built before the text allocator is switched must go back where it came
// from), then the characters with their terminator.
struct KxString::Block {
    uint32_t refCount;
    uint32_t length;
    KxAllocator* allocator;

    char* chars() { return reinterpret_cast<char*>(this + 1); }
    const char* chars() const { return reinterpret_cast<const char*>(this + 1); }
};

namespace {

// Null until the heap set-up switches it: the default allocator serves
// strings built during static initialisation. Written during single-threaded
// start-up only.
KxAllocator* gTextAllocator = nullptr;

constexpr char kEmptyText[] = "";
constexpr uint32_t kFormatBufferSize = 1024;
// At most 1022 characters survive a format.
constexpr uint32_t kFormatMaxLength = 1022;
// Larger texts cannot be sized in the allocator's 32-bit request.
constexpr uint32_t kMaxLength = 0xFFFFFFFFu - 64;

} // namespace

void KxString::setAllocator(KxAllocator* allocator)
{
    gTextAllocator = allocator;
}

KxAllocator* KxString::getAllocator()
{
    return gTextAllocator ? gTextAllocator : &KxDefaultAllocator::instance();
}

KxString::Block* KxString::build(const char* text, uint32_t length)
{
    if (length == 0 || length > kMaxLength)
        return nullptr;
    KxAllocator* allocator = getAllocator();
    auto* block = static_cast<Block*>(allocator->allocate(uint32_t(sizeof(Block)) + length + 1, 16));
    if (!block)
        return nullptr;
    block->refCount = 1;
    block->length = length;
    block->allocator = allocator;
    std::memcpy(block->chars(), text, length);
    block->chars()[length] = '\0';
    return block;
}

KxString::Block* KxString::concat(const Block* a, const Block* b)
{
    if (a->length > kMaxLength - b->length)
        return nullptr;
    const uint32_t length = a->length + b->length;
    KxAllocator* allocator = getAllocator();
    auto* block = static_cast<Block*>(allocator->allocate(uint32_t(sizeof(Block)) + length + 1, 16));
    if (!block)
        return nullptr;
    block->refCount = 1;
    block->length = length;
    block->allocator = allocator;
    std::memcpy(block->chars(), a->chars(), a->length);
    std::memcpy(block->chars() + a->length, b->chars(), b->length + 1);
    return block;
}

void KxString::releaseBlock(Block* block)
{
    if (block && platform::interlockedExchangeAdd(block->refCount, 0xFFFFFFFFu) == 1)
        block->allocator->free(block);
}

KxString::KxString(const char* text)
{
    if (text) {
        const std::size_t length = std::strlen(text);
        if (length <= kMaxLength)
            mpBlock = build(text, uint32_t(length));
    }
}

KxString::KxString(const KxString& other) : mpBlock(other.mpBlock)
{
    if (mpBlock)
        platform::interlockedIncrement(mpBlock->refCount);
}

KxString::KxString(KxString&& other) noexcept : mpBlock(other.mpBlock)
{
    other.mpBlock = nullptr;
}

KxString::~KxString()
{
    releaseBlock(mpBlock);
}

KxString& KxString::operator=(const KxString& other)
{
    // Take the new reference first: other may share our block.
    if (other.mpBlock)
        platform::interlockedIncrement(other.mpBlock->refCount);
    releaseBlock(mpBlock);
    mpBlock = other.mpBlock;
    return *this;
}

KxString& KxString::operator=(KxString&& other) noexcept
{
    if (this != &other) {
        releaseBlock(mpBlock);
        mpBlock = other.mpBlock;
        other.mpBlock = nullptr;
    }
    return *this;
}

void KxString::release()
{
    releaseBlock(mpBlock);
    mpBlock = nullptr;
}

void KxString::assign(const char* text)
{
    if (text == getText())
        return;
    // Built before the old block goes: text may point into it.
    KxString fresh(text);
    *this = std::move(fresh);
}

void KxString::append(const char* text)
{
    append(KxString(text));
}

void KxString::append(const KxString& other)
{
    if (!other.mpBlock)
        return;
    if (!mpBlock) {
        *this = other;
        return;
    }
    KxString joined(concat(mpBlock, other.mpBlock));
    *this = std::move(joined);
}

void KxString::appendChar(char c)
{
    const char text[2] = {c, '\0'};
    append(text);
}

KxString& KxString::format(const char* formatText, ...)
{
    KxAllocator* temporary = KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
    char* buffer = temporary ? static_cast<char*>(temporary->allocate(kFormatBufferSize, 16)) : nullptr;
    if (!buffer) {
        release();
        return *this;
    }
    buffer[0] = '\0';
    if (formatText) {
        va_list args;
        va_start(args, formatText);
        if (std::vsnprintf(buffer, kFormatMaxLength + 1, formatText, args) < 0)
            buffer[0] = '\0';
        va_end(args);
    }
    // The arguments may have pointed into the old block; it goes only now.
    KxString fresh(buffer);
    *this = std::move(fresh);
    temporary->free(buffer);
    return *this;
}

const char* KxString::getText() const
{
    return mpBlock ? mpBlock->chars() : kEmptyText;
}

uint32_t KxString::getLength() const
{
    return mpBlock ? mpBlock->length : 0;
}

uint32_t KxString::getReferenceCount() const
{
    return mpBlock ? platform::interlockedLoad(mpBlock->refCount) : 0;
}

int32_t KxString::compare(const KxString& a, const KxString& b)
{
    const auto* pa = reinterpret_cast<const unsigned char*>(a.getText());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.getText());
    // A shorter b differs at its terminator at the latest: a holds no zero
    // bytes before its own end.
    for (uint32_t i = 0; i < a.getLength(); ++i)
        if (pa[i] != pb[i])
            return int32_t(pa[i]) - int32_t(pb[i]);
    return 0;
}

int32_t KxString::compareText(const char* text) const
{
    const auto* s = reinterpret_cast<const unsigned char*>(getText());
    const auto* t = reinterpret_cast<const unsigned char*>(text ? text : kEmptyText);
    for (;; ++s, ++t) {
        if (*s != *t)
            return *t < *s ? -1 : 1;
        if (*s == 0)
            return 0;
    }
}

bool KxString::isLess(const KxString& a, const KxString& b)
{
    if (a.mpBlock == b.mpBlock)
        return false;
    if (!a.mpBlock)
        return true;
    if (!b.mpBlock)
        return false;
    if (a.mpBlock->length != b.mpBlock->length)
        return a.mpBlock->length < b.mpBlock->length;
    return compare(a, b) < 0;
}

bool KxString::operator==(const KxString& other) const
{
    if (mpBlock == other.mpBlock)
        return true;
    return mpBlock && other.mpBlock && mpBlock->length == other.mpBlock->length && compare(*this, other) == 0;
}

const char* strcpyNext(char* dest, uint32_t capacity, const char* source)
{
    const std::size_t length = std::strlen(source);
    if (capacity > 0) {
        const std::size_t copied = length < capacity - 1 ? length : capacity - 1;
        std::memcpy(dest, source, copied);
        dest[copied] = '\0';
    }
    return source + length + 1;
}

const char* findTextNoCase(const char* text, const char* pattern)
{
    if (!text || !pattern || !*pattern)
        return nullptr;
    auto fold = [](unsigned char c) { return c < 0x80 ? std::toupper(c) : int(c); };
    for (const char* start = text; *start; ++start) {
        const auto* t = reinterpret_cast<const unsigned char*>(start);
        const auto* p = reinterpret_cast<const unsigned char*>(pattern);
        while (*p && *t && fold(*t) == fold(*p)) {
            ++t;
            ++p;
        }
        if (!*p)
            return start;
    }
    return nullptr;
}
