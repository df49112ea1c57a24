#include "engine/core/object/assert.h"

#include <cstdarg>
#include <cstdio>

#include "platform/process.h"

void assertFailed(const char*, int, const char* format, ...)
{
    char text[895];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    platform::writeError(text);
    platform::writeError("\n");
    platform::abortProcess();
}
