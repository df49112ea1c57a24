#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// Writes a text to the process's error output, unbuffered.
void writeError(std::string_view text);

// Ends the process through the normal exit path (exit handlers run).
[[noreturn]] void exitProcess(int code);

// Ends the process at once, without any clean-up.
[[noreturn]] void abortProcess();

// A small number naming the calling thread.
uint32_t currentThreadId();

} // namespace platform
