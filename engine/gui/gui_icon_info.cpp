#include "engine/gui/gui_icon_info.h"

#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

KX_DTI_DEFINE(rGUIIconInfo, cResource, 0, 0)

namespace {

constexpr uint32_t kAlign = 16;

KxAllocator* guiAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::GUI);
}

} // namespace

rGUIIconInfo::~rGUIIconInfo()
{
    unload();
}

uint32_t rGUIIconInfo::getEntryNum() const
{
    uint32_t n = 0;
    if (mpTable)
        while (mpTable[n].mpName)
            ++n;
    return n;
}

uint32_t rGUIIconInfo::getNameBlockSize() const
{
    uint32_t size = 0;
    for (uint32_t i = 0, n = getEntryNum(); i < n; ++i)
        size += static_cast<uint32_t>(std::strlen(mpTable[i].mpName)) + 1;
    return size;
}

void rGUIIconInfo::unload()
{
    KxAllocator* allocator = guiAllocator();
    allocator->free(mpTable);
    allocator->free(mpNames);
    mpTable = nullptr;
    mpNames = nullptr;
}

bool rGUIIconInfo::load(KxStream* stream)
{
    unload();
    if (!stream)
        return false;
    const uint64_t size = stream->getSize();
    KxStreamReader reader(stream, 4096);
    if (reader.readU32() != kMagic || reader.readU32() != kVersion)
        return false;
    const uint32_t count = reader.readU32();
    if (reader.hasReadPastEnd())
        return false;
    KxAllocator* allocator = guiAllocator();
    if (count == 0) {
        mpTable = static_cast<Entry*>(allocator->allocate(sizeof(Entry), kAlign));
        if (!mpTable)
            return false;
        mpTable[0] = {nullptr, 0};
        return true;
    }
    // The codes, the size word and the names must all lie inside the file
    // before anything is allocated for them.
    const uint64_t at = reader.tell();
    if (at > size || uint64_t(count) * 4 + 4 > size - at)
        return false;
    Entry* table = static_cast<Entry*>(allocator->allocate((count + 1) * uint32_t(sizeof(Entry)), kAlign));
    uint32_t* codes = static_cast<uint32_t*>(allocator->allocate(count * 4, kAlign));
    char* names = nullptr;
    bool ok = table && codes;
    if (ok) {
        for (uint32_t i = 0; i < count; ++i)
            codes[i] = reader.readU32();
        const uint32_t nameSize = reader.readU32();
        const uint64_t namesAt = reader.tell();
        ok = !reader.hasReadPastEnd() && nameSize != 0 && namesAt <= size && nameSize <= size - namesAt;
        if (ok) {
            names = static_cast<char*>(allocator->allocate(nameSize, kAlign));
            ok = names && reader.read(names, nameSize) == nameSize && !reader.hasReadPastEnd();
        }
        // Every entry's name must end inside the block.
        uint32_t offset = 0;
        for (uint32_t i = 0; ok && i < count; ++i) {
            const void* end = std::memchr(names + offset, 0, nameSize - offset);
            if (!end) {
                ok = false;
                break;
            }
            table[i] = {names + offset, codes[i]};
            offset = static_cast<uint32_t>(static_cast<const char*>(end) - names) + 1;
        }
    }
    allocator->free(codes);
    if (!ok) {
        allocator->free(table);
        allocator->free(names);
        return false;
    }
    table[count] = {nullptr, 0};
    mpTable = table;
    mpNames = names;
    return true;
}

bool rGUIIconInfo::save(KxStream* stream)
{
    if (!stream)
        return false;
    KxStreamWriter writer(stream, 4096, 4096);
    writer.writeU32(kMagic);
    writer.writeU32(mVersion);
    const uint32_t count = getEntryNum();
    writer.writeU32(count);
    if (count != 0) {
        for (uint32_t i = 0; i < count; ++i)
            writer.writeU32(mpTable[i].mCode);
        writer.writeU32(getNameBlockSize());
        for (uint32_t i = 0; i < count; ++i)
            writer.write(mpTable[i].mpName, static_cast<uint32_t>(std::strlen(mpTable[i].mpName)) + 1);
    }
    writer.flush();
    return !writer.hasError();
}

bool rGUIIconInfo::copyTable(Entry** table, char** names, KxAllocator* allocator) const
{
    if (!table || !names || !allocator)
        return false;
    *table = nullptr;
    *names = nullptr;
    const uint32_t count = getEntryNum();
    const uint32_t nameSize = getNameBlockSize();
    Entry* outTable = static_cast<Entry*>(allocator->allocate((count + 1) * uint32_t(sizeof(Entry)), kAlign));
    char* outNames = nameSize ? static_cast<char*>(allocator->allocate(nameSize, kAlign)) : nullptr;
    if (!outTable || (nameSize && !outNames)) {
        allocator->free(outTable);
        allocator->free(outNames);
        return false;
    }
    uint32_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = static_cast<uint32_t>(std::strlen(mpTable[i].mpName)) + 1;
        std::memcpy(outNames + offset, mpTable[i].mpName, length);
        outTable[i] = {outNames + offset, mpTable[i].mCode};
        offset += length;
    }
    outTable[count] = {nullptr, 0};
    *table = outTable;
    *names = outNames;
    return true;
}

int32_t rGUIIconInfo::findByName(const Entry* table, const char* name)
{
    if (!table || !name)
        return -1;
    for (; table->mpName; ++table)
        if (std::strcmp(table->mpName, name) == 0)
            return static_cast<int32_t>(table->mCode);
    return -1;
}
