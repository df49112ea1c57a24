#include "platform/virtual_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

std::size_t pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* reserveMemory(std::size_t size)
{
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool commitMemory(void* address, std::size_t size)
{
    return mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

bool decommitMemory(void* address, std::size_t size)
{
    // Give the pages back and make them inaccessible again; a later commit
    // sees them zero-filled.
    if (madvise(address, size, MADV_DONTNEED) != 0)
        return false;
    return mprotect(address, size, PROT_NONE) == 0;
}

void releaseMemory(void* address, std::size_t size)
{
    if (address)
        munmap(address, size);
}

void* allocatePages(std::size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void freePages(void* address, std::size_t size)
{
    releaseMemory(address, size);
}

} // namespace platform
