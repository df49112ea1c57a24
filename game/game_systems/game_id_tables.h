#pragma once
#include <cstdint>

// Fixed identifier tables the system record consults for its unlocks. Every
// lookup past a table's entries answers its not-found value.
namespace nGameIdTable {

// Table A: identifiers ended by 0. The index of a non-zero value (-1
// none), the count before the 0, the entry at an index (0 past the
// entries).
int32_t findA(uint32_t value);
uint32_t countA();
uint32_t getA(uint32_t index);

// Table B: identifiers ended by 0xFFFF. The count before the end, the
// entry at an index (0xFFFF past the entries), the index of a value (-1
// none, also for 0xFFFF itself).
uint32_t countB();
uint32_t getB(uint32_t index);
int32_t findB(uint32_t value);

// Table H: identifiers with a flag; the index of an identifier by the low
// 16 bits of the value (-1 none).
int32_t findH(uint32_t id);

// Table J: the entry at an index (9 past the five entries).
uint32_t getJ(uint32_t index);

} // namespace nGameIdTable
