#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Helpers for the allocators that keep their block records inside the raw
// bytes of their region. Records sit at offsets that need not suit their
// alignment, so they are copied in and out whole, never cast in place.

template <class Record>
Record loadRecord(const std::byte* at)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    Record record;
    std::memcpy(&record, at, sizeof(Record));
    return record;
}

template <class Record>
void storeRecord(std::byte* at, const Record& record)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    std::memcpy(at, &record, sizeof(Record));
}

// Power-of-two rounding of addresses and sizes.
constexpr uint64_t alignUp(uint64_t value, uint64_t align)
{
    return (value + align - 1) & ~(align - 1);
}

constexpr uint64_t alignDown(uint64_t value, uint64_t align)
{
    return value & ~(align - 1);
}

// The alignment a request asks for, raised to at least minimum (0 asks for
// nothing); 0 when it is not a power of two.
constexpr uint32_t normalizeAlignment(uint32_t align, uint32_t minimum)
{
    if (align < minimum)
        return minimum;
    return std::has_single_bit(align) ? align : 0;
}
