#pragma once
#include <cstdint>

// Receives the text of a fatal error before the process ends.
using KxFatalErrorHandler = void (*)(const char* text, uintptr_t userValue);

// Installs the handler; a null handler restores the one that does nothing.
void setFatalErrorHandler(KxFatalErrorHandler handler, uintptr_t userValue);

// Formats the text (at most 1022 characters), hands it to the handler,
// writes it to the error output and ends the process with exit code 1.
[[noreturn]] void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
