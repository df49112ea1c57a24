// Loads arbitrary bytes as a resource archive, once on the sequential path
// and once through the decompression pipeline, with a key hook installed so
// that enciphered archives are read too. Every resource class of the
// program is registered, so entries may be of any of them. A load may fail; it must not
// crash, hang, leak or hand out a resource that is not loaded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/archive.h"
#include "engine/framework/resource_system.h"
#include "tests/engine/framework/archive_writer.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A memory stream that claims background reads, which sends the archive
// down the pipeline path.
class AsyncMemoryStream : public KxMemoryStream {
public:
    using KxMemoryStream::KxMemoryStream;
    bool isAsync() override { return true; }
};

bool giveKey(char* key, uint32_t capacity, rArchive*)
{
    std::snprintf(key, capacity, "%s", test_archive::kFuzzKey);
    return true;
}

sResource& resourceSystem()
{
    static sResource* instance = [] {
        auto* created = new sResource(3 * sResource::kChunkSize);
        created->setRootDirectory("/nonexistent-fuzz-root");
        created->setForceBackGround(false);
        rArchive::sKeyHook = &giveKey;
        return created;
    }();
    return *instance;
}

void loadOnce(KxStream* stream)
{
    auto* archive = static_cast<rArchive*>(resourceSystem().createPlaceholder(
        &rArchive::DTI(), test_archive::kFuzzArchivePath, 0, cResource::kDefaultQuality));
    check(archive != nullptr);
    if (archive->load(stream)) {
        for (uint32_t i = 0; i < archive->getResourceNum(); ++i) {
            const cResource* entry = archive->getEntry(i);
            check(!entry || !entry->isDead());
        }
    } else {
        check(archive->getResourceNum() == 0);
    }
    archive->release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 256 * 1024)
        return 0;
    (void)test_archive::gBlobRecord;
    resourceSystem();
    auto* bytes = const_cast<uint8_t*>(data);
    {
        KxMemoryStream stream(bytes, static_cast<uint32_t>(size), KxMemoryStream::FLAG_READ);
        loadOnce(&stream);
    }
    {
        AsyncMemoryStream stream(bytes, static_cast<uint32_t>(size), KxMemoryStream::FLAG_READ);
        loadOnce(&stream);
    }
    return 0;
}
