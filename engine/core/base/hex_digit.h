#pragma once
#include <cstdint>

// The value of one hexadecimal digit of either case; -1 for any other byte.
int32_t hexDigitValue(char c);
