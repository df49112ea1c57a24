#pragma once
#include <cstdint>

// Standard base64 (RFC 4648 alphabet, "=" padding) for web-service requests
// and lobby data. Both directions store only below the capacity and return
// the full length, so a null destination asks for the length.

// Encodes length bytes: 4 characters per 3 bytes, the last group padded to
// 4. No terminator is written. -1 for null or empty data, or when the text
// would pass 2^31 - 1 characters.
int32_t encodeBase64(const uint8_t* data, uint32_t length, char* destination, uint32_t capacity);

// Decodes the text in groups of 4 characters, "=" counting as a zero value:
// each group gives 3 bytes less one per "=" in it, and a short last group is
// completed with zero values (so a 2-character text gives 3 bytes). -1 for a
// null or empty text or a character outside the alphabet and "=".
int32_t base64Decode(const char* text, uint32_t length, uint8_t* buffer, uint32_t size);
