#pragma once

// Formats the message (at most 894 characters), writes it to the error
// output and stops the program at once, without clean-up. The file and line
// are accepted for the callers' sake.
[[noreturn]] void assertFailed(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A check that stops the program in debug builds and vanishes otherwise.
#ifdef NDEBUG
#define KX_ASSERT(cond, ...) ((void)0)
#else
#define KX_ASSERT(cond, ...) ((cond) ? (void)0 : assertFailed(__FILE__, __LINE__, __VA_ARGS__))
#endif
