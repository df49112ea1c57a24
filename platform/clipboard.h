#pragma once
#include <cstdint>

namespace platform {

// The clipboard, kept inside the process: one block of bytes per format
// number. No display is needed. Safe to use from any thread.

// Removes the blocks of every format.
void emptyClipboard();
// Stores a copy of the bytes under the format, replacing its earlier block.
void setClipboardData(uint32_t format, const void* data, uint32_t size);
// The size of the format's block; 0 when there is none.
uint32_t getClipboardSize(uint32_t format);
// Copies at most capacity bytes of the format's block; returns the count.
uint32_t getClipboardData(uint32_t format, void* out, uint32_t capacity);

} // namespace platform
