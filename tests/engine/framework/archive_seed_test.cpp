// The seeds of the archive fuzz target are archives of this writer, loaded
// the way the target loads its input. Run with KX_ARCHIVE_SEED_DIR set to
// fuzz/corpus/archive_fuzz to write them again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/archive.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/fuzz/seed_file.h"

namespace {

using namespace test_archive;

struct Seed {
    const char* name;
    std::string bytes;
    // Loads on the sequential path with the fuzz key.
    bool loads;
};

std::vector<Seed> makeSeeds()
{
    const uint32_t arc = rArchive::DTI().getID();
    const std::vector<Entry> three = {{"e\\one", blobId(), "first entry"},
                                      {"e\\two", blobId(), sampleData(5000, 2), 3},
                                      {"e\\three", blobId(), std::string(9000, 'c'), 7}};
    std::vector<Entry> shared = {{"z\\0", blobId(), std::string(256 * 1024, '\0')}};
    for (int i = 1; i < 8; ++i)
        shared.push_back({"z\\" + std::to_string(i), blobId(), shared[0].data, 0, 0, 0});
    return {
        {"plain.arc", writeArchive(three), true},
        {"empty.arc", writeArchive({}), true},
        {"nested.arc",
         writeArchive({{"arc\\inner", arc, writeReferences({{"e\\one", blobId()}})}, {"e\\one", blobId(), "x"}}), true},
        {"references.arc", writeReferences({{"e\\one", blobId()}, {"e\\missing", blobId()}}), true},
        {"enciphered.arc", writeArchive(three, kFuzzKey), true},
        {"unknown_type.arc", writeArchive({{"e\\odd", 0x1234567, "data"}}), false},
        {"self.arc", writeArchive({{"e\\one", blobId(), "x"}, {kFuzzArchivePath, arc, writeArchive({})}}), false},
        {"cycle.arc", writeArchive({{"arc\\inner", arc, writeArchive({{kFuzzArchivePath, arc, "x"}})}}), false},
        {"shared.arc", writeArchive(shared, nullptr, 9), false},
        {"shared_enciphered.arc", writeArchive(shared, kFuzzKey, 9), false},
    };
}

bool giveFuzzKey(char* key, uint32_t capacity, rArchive*)
{
    std::snprintf(key, capacity, "%s", kFuzzKey);
    return true;
}

class ArchiveSeeds : public ResourceFixture {};

TEST_F(ArchiveSeeds, EverySeedLoadsAsTheFuzzTargetLoadsIt)
{
    rArchive::sKeyHook = &giveFuzzKey;
    const char* dir = fuzz_seed::seedFolder("KX_ARCHIVE_SEED_DIR");
    std::vector<std::string> plainEntries;
    for (Seed& seed : makeSeeds()) {
        auto* archive = static_cast<rArchive*>(mpSystem->createPlaceholder(&rArchive::DTI(), kFuzzArchivePath, 0, 2));
        ASSERT_NE(archive, nullptr);
        KxMemoryStream stream(seed.bytes.data(), static_cast<uint32_t>(seed.bytes.size()), KxMemoryStream::FLAG_READ);
        EXPECT_EQ(archive->load(&stream), seed.loads) << seed.name;
        // The enciphered seed holds the plain seed's entries.
        std::vector<std::string> entries;
        for (uint32_t i = 0; i < archive->getResourceNum(); ++i) {
            cResource* entry = archive->getEntry(i);
            if (entry && entry->isKindOf(&rTestBlob::DTI()))
                entries.push_back(static_cast<rTestBlob*>(entry)->mData);
        }
        if (std::string(seed.name) == "plain.arc")
            plainEntries = entries;
        if (std::string(seed.name) == "enciphered.arc") {
            EXPECT_TRUE(archive->isEnciphered());
            EXPECT_EQ(entries, plainEntries);
        }
        archive->release();
        if (dir) {
            EXPECT_TRUE(fuzz_seed::writeSeed(dir, seed.name, seed.bytes)) << seed.name;
        }
    }
    rArchive::sKeyHook = nullptr;
}

} // namespace
