#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace platform::gfx {

// Structural check of shader-model-2 and -3 byte code before it reaches the
// GLSL translator, which trusts the token stream and aborts the program on
// some hostile code instead of refusing it. Walks every token: the version,
// comment and instruction lengths inside the buffer, known opcodes with
// their parameter counts, register types and numbers in range, relative
// addressing through a0 or aL only, balanced flow control, and one end
// token as the last word. False with the reason in error when the code
// is refused.
bool checkShaderTokens(std::span<const uint8_t> code, bool pixel, std::string& error);

} // namespace platform::gfx
