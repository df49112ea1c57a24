#include "platform/clipboard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Guards the store against writers and readers on other threads.
std::mutex gClipboardLock;
std::map<uint32_t, std::vector<unsigned char>> gClipboard;

} // namespace

void emptyClipboard()
{
    std::lock_guard<std::mutex> lock(gClipboardLock);
    gClipboard.clear();
}

void setClipboardData(uint32_t format, const void* data, uint32_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::lock_guard<std::mutex> lock(gClipboardLock);
    gClipboard[format].assign(bytes, bytes + (data ? size : 0));
}

uint32_t getClipboardSize(uint32_t format)
{
    std::lock_guard<std::mutex> lock(gClipboardLock);
    const auto found = gClipboard.find(format);
    return found == gClipboard.end() ? 0 : static_cast<uint32_t>(found->second.size());
}

uint32_t getClipboardData(uint32_t format, void* out, uint32_t capacity)
{
    std::lock_guard<std::mutex> lock(gClipboardLock);
    const auto found = gClipboard.find(format);
    if (found == gClipboard.end() || !out)
        return 0;
    const uint32_t count = std::min(capacity, static_cast<uint32_t>(found->second.size()));
    std::memcpy(out, found->second.data(), count);
    return count;
}

} // namespace platform
