#include "platform/process.h"

#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

void writeError(std::string_view text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void exitProcess(int code)
{
    std::exit(code);
}

void abortProcess()
{
    std::abort();
}

uint32_t currentThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

} // namespace platform
