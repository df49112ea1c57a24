#pragma once
#include <cstddef>

namespace platform {

// Address-space reservation with pages committed on demand. Every size is a
// multiple of pageSize(); a failure returns null or false.
std::size_t pageSize();
void* reserveMemory(std::size_t size);
bool commitMemory(void* address, std::size_t size);
bool decommitMemory(void* address, std::size_t size);
void releaseMemory(void* address, std::size_t size);

// Reserved and committed read-write pages in one step.
void* allocatePages(std::size_t size);
void freePages(void* address, std::size_t size);

} // namespace platform
