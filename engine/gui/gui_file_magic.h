#pragma once
#include <cstdint>

class KxStream;

namespace nGUI {

// The stream starts with the four-byte magic.
bool startsWithMagic(KxStream* stream, uint32_t magic);

} // namespace nGUI
