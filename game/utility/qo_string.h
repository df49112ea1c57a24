#pragma once
#include <cstdint>

#include "engine/core/base/string.h"

// Functions on engine strings; character indices count from 0.
namespace qoString {

// The characters first..last inclusive, both clamped to the text.
KxString mid(const KxString& text, int32_t first, int32_t last);
// The index of the first occurrence of part, -1 when none.
int32_t find(const KxString& text, const char* part);
// Not empty and every character a hexadecimal digit.
bool isNumber(const KxString& text);
// Every character 0-9 (also for an empty text).
bool isDecimal(const KxString& text);
// The decimal value of the leading digits, atoi rules.
int32_t toInt(const KxString& text);
// toInt of the last n characters when they are all hexadecimal digits,
// else -1.
int32_t tailToInt(const KxString& text, uint32_t n);
// The text as hexadecimal read from its last character backwards, 4 bits
// per character; a character that is not a hex digit adds nothing but still
// takes its 4 bits. Bits past the word fall away.
int32_t hexToInt(const KxString& text);

} // namespace qoString
