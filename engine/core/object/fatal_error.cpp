#include "engine/core/object/fatal_error.h"

#include <cstdarg>
#include <cstdio>

#include "platform/process.h"

namespace {

void ignoreFatalError(const char*, uintptr_t) {}

// Set at start-up only.
KxFatalErrorHandler gHandler = ignoreFatalError;
uintptr_t gUserValue = 0;

} // namespace

void setFatalErrorHandler(KxFatalErrorHandler handler, uintptr_t userValue)
{
    gHandler = handler ? handler : ignoreFatalError;
    gUserValue = handler ? userValue : 0;
}

void fatalError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, 1023, format, args);
    va_end(args);
    gHandler(text, gUserValue);
    platform::writeError(text);
    platform::exitProcess(1);
}
