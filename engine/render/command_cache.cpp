#include "engine/render/command_cache.h"

#include <cstring>

#include "engine/render/draw.h"

KX_DTI_DEFINE(nDraw::CommandCache, KxObject, 0, 0)

namespace nDraw {

CommandCache::~CommandCache() = default;

void CommandCache::build(std::span<const uint32_t> keys, std::span<const void* const> commands)
{
    mEntries.clear();
    for (size_t i = 0; i < keys.size() && i < commands.size(); ++i) {
        const uint32_t size = cDraw::commandSize(commands[i]);
        if (size == 0)
            continue;
        Entry entry;
        entry.mKey = keys[i];
        entry.mSize = size;
        std::memcpy(entry.mBytes.data(), commands[i], size);
        mEntries.push_back(entry);
    }
}

void CommandCache::draw(cDraw* list) const
{
    for (const Entry& entry : mEntries)
        list->writeCopy(entry.mBytes.data(), entry.mSize, entry.mKey);
}

} // namespace nDraw
