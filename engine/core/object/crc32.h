#pragma once
#include <cstdint>
#include <span>

// CRC-32 (reflected, polynomial 0xEDB88320) of a zero-terminated text, from
// the caller's start value and without final inversion. Class ids and name
// hashes start from 0xFFFFFFFF.
uint32_t calcCrc32(const char* text, uint32_t start);

// The same CRC over a run of bytes, zero bytes included.
uint32_t calcCrc32(std::span<const uint8_t> bytes, uint32_t start);
