#include "engine/framework/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/resource_system.h"
#include "tests/engine/framework/resource_fixture.h"

namespace {

using namespace test_archive;

constexpr const char* kKey = "unit-test key";

bool giveKey(char* key, uint32_t capacity, rArchive*)
{
    std::snprintf(key, capacity, "%s", kKey);
    return true;
}

// Installs the key hook for a scope.
struct KeyHookScope {
    explicit KeyHookScope(rArchive::KeyHook hook) { rArchive::sKeyHook = hook; }
    ~KeyHookScope() { rArchive::sKeyHook = nullptr; }
};

// A memory stream that remembers where each read started and its length.
class RecordingStream : public KxMemoryStream {
public:
    explicit RecordingStream(std::string& bytes)
        : KxMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()), FLAG_READ)
    {}
    uint32_t read(void* destination, uint32_t n) override
    {
        mReads.push_back({tell(), n});
        return KxMemoryStream::read(destination, n);
    }
    // Reads of whole chunks (the entry data).
    int chunkReads(uint32_t chunk) const
    {
        int count = 0;
        for (const auto& [at, n] : mReads)
            if (at % rArchive::DecompressStream::kChunkSize == 0 && n >= 1024 &&
                (at / rArchive::DecompressStream::kChunkSize) == chunk)
                ++count;
        return count;
    }
    std::vector<std::pair<uint32_t, uint32_t>> mReads;
};

class Archive : public ResourceFixture {
protected:
    // Writes the archive below the native root as arc\<name>.arc.
    rArchive* loadArchive(const std::string& name, const std::string& bytes, uint32_t flags)
    {
        writeNative("arc/" + name + ".arc", bytes);
        cResource* resource = get(rArchive::DTI(), ("arc\\" + name).c_str(), flags);
        if (resource && (flags & sResource::FLAG_LOAD_QUEUED)) {
            EXPECT_TRUE(waitIdle());
            if (!resource->isLoaded()) {
                resource->release();
                return nullptr;
            }
        }
        return static_cast<rArchive*>(resource);
    }

    cResource* find(const KxDTI& type, const char* path) { return get(type, path, sResource::FLAG_FIND_ONLY); }

    // The entry's bytes as cached, or "(none)".
    std::string cachedData(const char* path)
    {
        cResource* found = find(rTestBlob::DTI(), path);
        if (!found)
            return "(none)";
        const std::string data = static_cast<rTestBlob*>(found)->mData;
        found->release();
        return data;
    }

    // A direct load of the bytes through a placeholder archive.
    bool loadDirect(std::string& bytes, rArchive** out, RecordingStream** stream = nullptr)
    {
        auto* archive = static_cast<rArchive*>(mpSystem->createPlaceholder(&rArchive::DTI(), "arc\\direct", 0, 2));
        auto* recording = new RecordingStream(bytes);
        const bool ok = archive->load(recording);
        *out = archive;
        if (stream)
            *stream = recording;
        else
            delete recording;
        return ok;
    }
};

std::vector<Entry> threeEntries()
{
    return {{"e\\one", blobId(), "first entry"},
            {"e\\two", blobId(), sampleData(5000, 2)},
            {"e\\three", blobId(), sampleData(70000, 3)}};
}

TEST_F(Archive, HeaderMagicAndVersionDecide)
{
    KeyHookScope hook(&giveKey);
    const std::string plain = writeArchive(threeEntries());
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    std::vector<Case> cases = {
        {"plain", plain, true},
        {"enciphered", writeArchive(threeEntries(), kKey), true},
        {"references", writeReferences({}), true},
        {"short", plain.substr(0, 5), false},
        {"nomagic", "ARCX" + plain.substr(4), false},
        {"lowercase", "arc" + plain.substr(3), false},
    };
    for (uint32_t version : {6u, 8u})
        for (const char* magic : {"ARC\0", "ARCS", "ARCC"}) {
            std::string bytes = std::string(magic, 4) + plain.substr(4);
            bytes[4] = static_cast<char>(version);
            cases.push_back({"version", bytes, false});
        }
    for (Case& c : cases) {
        rArchive* archive = loadArchive(c.name, c.bytes, sResource::FLAG_LOAD_NOW);
        EXPECT_EQ(archive != nullptr, c.loads) << c.name;
        if (archive)
            archive->release();
    }
}

TEST_F(Archive, EntriesAreCachedAndHeldByTheArchive)
{
    const std::vector<Entry> entries = threeEntries();
    rArchive* archive = loadArchive("a", writeArchive(entries), sResource::FLAG_LOAD_NOW);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(archive->getResourceNum(), 3u);
    EXPECT_TRUE(archive->getAttr() & cResource::ATTR_NATIVE);
    uint32_t total = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        cResource* entry = archive->getEntry(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getRefCount(), 1);
        EXPECT_TRUE(entry->isLoaded());
        EXPECT_TRUE(entry->getAttr() & cResource::ATTR_FROM_STREAM);
        EXPECT_STREQ(entry->getPath(), entries[i].path.c_str());
        EXPECT_EQ(cachedData(entries[i].path.c_str()), entries[i].data);
        total += static_cast<uint32_t>(entries[i].data.size());
    }
    EXPECT_EQ(archive->getTotalSize(), total);
    EXPECT_EQ(archive->getDeclaredSize(), total);
    archive->release();
    EXPECT_EQ(cachedData("e\\one"), "(none)") << "releasing the archive releases its entries";
}

TEST_F(Archive, EntryQualityAddsTheArchivesLevel)
{
    struct Case {
        uint32_t stored;
        uint32_t flags;
        uint32_t expected;
    };
    const Case cases[] = {
        {7, 0, 4},
        {2, 0, 2},
        {0, sResource::FLAG_QUALITY0, 0},
        {0, 0, 0},
        {3, sResource::FLAG_QUALITY4, 4},
        {1, sResource::FLAG_QUALITY3, 2},
    };
    for (const Case& c : cases) {
        rArchive* archive =
            loadArchive("q", writeArchive({{"q\\e", blobId(), "data", c.stored}}), sResource::FLAG_LOAD_NOW | c.flags);
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(archive->getEntry(0)->getQuality(), c.expected) << c.stored << " " << c.flags;
        archive->release();
    }
}

TEST_F(Archive, ReferenceArchiveHoldsCachedResourcesOnly)
{
    rArchive* plain = loadArchive("a", writeArchive(threeEntries()), sResource::FLAG_LOAD_NOW);
    ASSERT_NE(plain, nullptr);
    rArchive* references =
        loadArchive("refs", writeReferences({{"e\\one", blobId()}, {"e\\missing", blobId()}, {"e\\three", blobId()}}),
                    sResource::FLAG_LOAD_NOW);
    ASSERT_NE(references, nullptr);
    ASSERT_EQ(references->getResourceNum(), 3u);
    EXPECT_EQ(references->getEntry(0), plain->getEntry(0));
    EXPECT_EQ(references->getEntry(1), nullptr);
    EXPECT_EQ(references->getEntry(2), plain->getEntry(2));
    EXPECT_EQ(plain->getEntry(0)->getRefCount(), 2);
    references->release();
    EXPECT_EQ(plain->getEntry(0)->getRefCount(), 1);
    plain->release();
}

TEST_F(Archive, NestedArchiveCountsItsTable)
{
    rArchive* plain = loadArchive("a", writeArchive(threeEntries()), sResource::FLAG_LOAD_NOW);
    ASSERT_NE(plain, nullptr);
    const std::string inner = writeReferences({{"e\\one", blobId()}, {"e\\two", blobId()}});
    rArchive* outer = loadArchive(
        "outer",
        writeArchive({{"arc\\inner", rArchive::DTI().getID(), inner}, {"o\\blob", blobId(), std::string(100, 'x')}}),
        sResource::FLAG_LOAD_NOW);
    ASSERT_NE(outer, nullptr);
    auto* nested = static_cast<rArchive*>(outer->getEntry(0));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getResourceNum(), 2u);
    EXPECT_EQ(outer->getTotalSize(), 8u + 8u * 2u + 100u);
    outer->release();
    plain->release();
}

TEST_F(Archive, EntriesSharingAChunkReadItOnce)
{
    // Three small entries in the first chunk, one large entry spanning the
    // next chunks.
    std::vector<Entry> entries = {{"c\\a", blobId(), sampleData(3000, 1)},
                                  {"c\\b", blobId(), sampleData(3000, 2)},
                                  {"c\\c", blobId(), sampleData(3000, 3)},
                                  {"c\\big", blobId(), sampleData(600000, 4)}};
    std::string bytes = writeArchive(entries, nullptr, 1);
    ASSERT_GT(bytes.size(), 3 * rArchive::DecompressStream::kChunkSize);
    rArchive* archive = nullptr;
    RecordingStream* stream = nullptr;
    ASSERT_TRUE(loadDirect(bytes, &archive, &stream));
    const uint32_t chunks = static_cast<uint32_t>((bytes.size() + rArchive::DecompressStream::kChunkSize - 1) /
                                                  rArchive::DecompressStream::kChunkSize);
    for (uint32_t chunk = 0; chunk < chunks; ++chunk)
        EXPECT_EQ(stream->chunkReads(chunk), 1) << "chunk " << chunk;
    for (const Entry& entry : entries)
        EXPECT_EQ(cachedData(entry.path.c_str()), entry.data);
    delete stream;
    archive->release();
}

TEST_F(Archive, EncipheredArchiveNeedsTheKeyHook)
{
    std::vector<Entry> entries = threeEntries();
    // Odd gaps put the entries at every offset modulo 8.
    for (uint32_t i = 0; i < entries.size(); ++i)
        entries[i].gap = 3 * i + 1;
    const std::string bytes = writeArchive(entries, kKey);
    {
        rArchive* archive = loadArchive("c", bytes, sResource::FLAG_LOAD_NOW);
        EXPECT_EQ(archive, nullptr) << "no hook: cancelled";
        EXPECT_EQ(cachedData("e\\one"), "(none)");
    }
    {
        KeyHookScope hook([](char* key, uint32_t capacity, rArchive*) {
            std::snprintf(key, capacity, "another key");
            return true;
        });
        EXPECT_EQ(loadArchive("c", bytes, sResource::FLAG_LOAD_NOW), nullptr) << "wrong key";
    }
    for (uint32_t flags : {sResource::FLAG_LOAD_NOW, sResource::FLAG_LOAD_QUEUED}) {
        KeyHookScope hook(&giveKey);
        rArchive* archive = loadArchive("c", bytes, flags);
        ASSERT_NE(archive, nullptr);
        EXPECT_TRUE(archive->isEnciphered());
        for (const Entry& entry : entries)
            EXPECT_EQ(cachedData(entry.path.c_str()), entry.data) << entry.path;
        archive->release();
    }
}

TEST_F(Archive, KeylessEncipheredArchiveIsCancelled)
{
    std::string bytes = writeArchive(threeEntries(), kKey);
    rArchive* archive = nullptr;
    EXPECT_FALSE(loadDirect(bytes, &archive));
    EXPECT_TRUE(archive->getState() & cResource::STATE_CANCELLED);
    EXPECT_EQ(archive->getResourceNum(), 0u);
    archive->release();
    EXPECT_EQ(cachedData("e\\one"), "(none)");
}

bool rejectTwo(uintptr_t, const char*, const KxDTI*, const char* entryPath)
{
    return std::strcmp(entryPath, "e\\two") != 0;
}

TEST_F(Archive, FilteredEntryStaysEmptyButCounts)
{
    rArchive::sEntryFilter = &rejectTwo;
    rArchive::sEntryFilterContext = 1;
    for (uint32_t flags : {sResource::FLAG_LOAD_NOW, sResource::FLAG_LOAD_QUEUED}) {
        const std::vector<Entry> entries = threeEntries();
        rArchive* archive = loadArchive("f", writeArchive(entries), flags);
        ASSERT_NE(archive, nullptr);
        EXPECT_NE(archive->getEntry(0), nullptr);
        EXPECT_EQ(archive->getEntry(1), nullptr);
        EXPECT_NE(archive->getEntry(2), nullptr);
        EXPECT_EQ(archive->getDeclaredSize(), 11u + 5000u + 70000u);
        archive->release();
    }
    rArchive::sEntryFilter = nullptr;
    rArchive::sEntryFilterContext = 0;
}

TEST_F(Archive, SequentialAndPipelinePathsGiveTheSameResources)
{
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < 40; ++i)
        entries.push_back({"s\\e" + std::to_string(i), blobId(), sampleData(1000 + 7919 * i, i), i % 5, i % 3});
    const std::string bytes = writeArchive(entries);
    std::vector<std::pair<std::string, uint32_t>> seen[2];
    std::set<uint32_t> threads[2];
    const uint32_t flags[2] = {sResource::FLAG_LOAD_NOW, sResource::FLAG_LOAD_QUEUED};
    for (int pass = 0; pass < 2; ++pass) {
        rArchive* archive = loadArchive("same", bytes, flags[pass]);
        ASSERT_NE(archive, nullptr);
        ASSERT_EQ(archive->getResourceNum(), entries.size());
        for (uint32_t i = 0; i < entries.size(); ++i) {
            auto* entry = static_cast<rTestBlob*>(archive->getEntry(i));
            ASSERT_NE(entry, nullptr);
            EXPECT_TRUE(entry->isLoaded());
            EXPECT_EQ(entry->getSize(), entries[i].data.size());
            seen[pass].push_back({entry->mData, entry->getQuality()});
            threads[pass].insert(entry->mLoadThread);
        }
        archive->release();
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(threads[0], std::set<uint32_t>{platform::currentThreadId()});
    if (mpSystem->getWorkerCount() > 1) {
        EXPECT_GT(threads[1].size(), 1u) << "the workers share the entries";
    }
}

TEST_F(Archive, CachedEntriesAreNotLoadedAgain)
{
    rArchive* first = loadArchive("a", writeArchive(threeEntries()), sResource::FLAG_LOAD_NOW);
    ASSERT_NE(first, nullptr);
    const int loads = rTestBlob::sLoads.load();
    for (uint32_t flags : {sResource::FLAG_LOAD_NOW, sResource::FLAG_LOAD_QUEUED}) {
        rArchive* second = loadArchive("b", writeArchive(threeEntries()), flags);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->getEntry(1), first->getEntry(1));
        second->release();
    }
    EXPECT_EQ(rTestBlob::sLoads.load(), loads);
    first->release();
}

// Damage done to a good archive, and whether the archive still loads.
struct Damage {
    const char* name;
    void (*apply)(std::string& bytes);
    bool loads;
    // The pipeline skips entries of unknown classes instead.
    bool loadsQueued = false;
};

const Damage kDamages[] = {
    {"data past the end", [](std::string& b) { setLe32(b, recordOffset(2) + kOffsetField, uint32_t(b.size()) - 10); },
     false},
    {"offset wraps", [](std::string& b) { setLe32(b, recordOffset(1) + kOffsetField, 0xFFFFFFF0u); }, false},
    {"huge compressed size", [](std::string& b) { setLe32(b, recordOffset(0) + kCompressedField, 0xFFFFFFFFu); },
     false},
    {"count past the end",
     [](std::string& b) {
         b[6] = char(0xFF);
         b[7] = char(0xFF);
     },
     false},
    {"size beyond any ratio", [](std::string& b) { setLe32(b, recordOffset(0) + kSizeField, 0x1FFFFFFFu); }, false},
    {"declared size too small", [](std::string& b) { setLe32(b, recordOffset(1) + kSizeField, 4000); }, false},
    {"declared size too large", [](std::string& b) { setLe32(b, recordOffset(1) + kSizeField, 5001); }, false},
    {"zero size", [](std::string& b) { setLe32(b, recordOffset(1) + kSizeField, 0); }, false},
    {"corrupt zlib data",
     [](std::string& b) {
         b[b.size() - 200] ^= 0x55;
         b[b.size() - 201] ^= 0x55;
     },
     false},
    {"unregistered class", [](std::string& b) { setLe32(b, recordOffset(1) + kTypeField, 0x1234567); }, false, true},
    {"non-resource class", [](std::string& b) { setLe32(b, recordOffset(1) + kTypeField, KxStream::DTI().getID()); },
     false, true},
    {"unterminated path", [](std::string& b) { std::memset(&b[recordOffset(0)], 'p', 64); }, true, true},
};

TEST_F(Archive, DamagedArchivesFailCleanly)
{
    for (uint32_t flags : {sResource::FLAG_LOAD_NOW, sResource::FLAG_LOAD_QUEUED}) {
        for (const Damage& damage : kDamages) {
            std::string bytes = writeArchive(threeEntries());
            damage.apply(bytes);
            rArchive* archive = loadArchive("damaged", bytes, flags);
            const bool loads = flags == sResource::FLAG_LOAD_NOW ? damage.loads : damage.loadsQueued;
            EXPECT_EQ(archive != nullptr, loads) << damage.name << " flags " << flags;
            if (archive)
                archive->release();
            EXPECT_EQ(cachedData("e\\two"), "(none)") << damage.name;
        }
    }
    // The 64-byte path is cut at byte 63.
    std::string bytes = writeArchive(threeEntries());
    kDamages[11].apply(bytes);
    rArchive* archive = loadArchive("cut", bytes, sResource::FLAG_LOAD_NOW);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(std::string(archive->getEntry(0)->getPath()), std::string(63, 'p'));
    archive->release();
}

// A ring of three chunks: the archive and one entry are larger than it.
class SmallRingArchive : public Archive {
protected:
    SmallRingArchive() { mRingSize = 3 * sResource::kChunkSize; }
};

TEST_F(SmallRingArchive, ArchiveLargerThanTheRingLoads)
{
    ASSERT_EQ(mpSystem->getRingSize(), 3 * sResource::kChunkSize);
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < 24; ++i)
        entries.push_back({"r\\e" + std::to_string(i), blobId(), sampleData(20000 + 3000 * i, i)});
    // Stored without compression: larger than the whole ring.
    entries.push_back({"r\\huge", blobId(), sampleData(900000, 99)});
    entries.push_back({"r\\tail", blobId(), "tail"});
    const std::string bytes = writeArchive(entries, nullptr, 0);
    ASSERT_GT(bytes.size(), 4 * mpSystem->getRingSize());
    rArchive* archive = loadArchive("big", bytes, sResource::FLAG_LOAD_QUEUED);
    ASSERT_NE(archive, nullptr);
    for (const Entry& entry : entries)
        EXPECT_EQ(cachedData(entry.path.c_str()), entry.data) << entry.path;
    archive->release();
}

TEST_F(Archive, ArchivesThePipelineCannotTakeGoTheSequentialWay)
{
    // More entries than the job table holds.
    std::vector<Entry> many;
    for (uint32_t i = 0; i <= sResource::kMaxArchiveJobs; ++i)
        many.push_back({"m\\" + std::to_string(i), blobId(), "x" + std::to_string(i)});
    // Table order against file order.
    std::string swapped = writeArchive(threeEntries());
    std::string first = swapped.substr(recordOffset(0), rArchive::kEntrySize);
    swapped.replace(recordOffset(0), rArchive::kEntrySize, swapped.substr(recordOffset(2), rArchive::kEntrySize));
    swapped.replace(recordOffset(2), rArchive::kEntrySize, first);

    struct Case {
        const char* name;
        std::string bytes;
        uint32_t count;
    };
    const Case cases[] = {{"many", writeArchive(many), uint32_t(many.size())}, {"swapped", swapped, 3}};
    for (const Case& c : cases) {
        rArchive* archive = loadArchive(c.name, c.bytes, sResource::FLAG_LOAD_QUEUED);
        ASSERT_NE(archive, nullptr) << c.name;
        ASSERT_EQ(archive->getResourceNum(), c.count);
        std::set<uint32_t> threads;
        for (uint32_t i = 0; i < c.count; ++i)
            threads.insert(static_cast<rTestBlob*>(archive->getEntry(i))->mLoadThread);
        EXPECT_EQ(threads.size(), 1u) << c.name << ": all on the loading thread";
        archive->release();
    }
    rArchive* archive = loadArchive("swapped2", swapped, sResource::FLAG_LOAD_QUEUED);
    ASSERT_NE(archive, nullptr);
    EXPECT_STREQ(archive->getEntry(0)->getPath(), "e\\three");
    EXPECT_EQ(cachedData("e\\three"), threeEntries()[2].data);
    archive->release();
}

// Archives that name themselves, directly or through archives they hold,
// fail on both paths and leave nothing cached; a nested archive of another
// name still loads.
TEST_F(Archive, ArchiveNamingItselfOrAnEnclosingArchiveFails)
{
    const uint32_t arc = rArchive::DTI().getID();
    const std::string empty = writeArchive({});
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {"itself", writeArchive({{"e\\one", blobId(), "x"}, {"arc\\cycle", arc, empty}}), false},
        {"itself by reference", writeReferences({{"arc\\cycle", arc}}), false},
        {"two-archive cycle",
         writeArchive({{"e\\one", blobId(), "x"}, {"arc\\inner", arc, writeArchive({{"arc\\cycle", arc, empty}})}}),
         false},
        {"cycle through a reference archive",
         writeArchive({{"e\\one", blobId(), "x"}, {"arc\\inner", arc, writeReferences({{"arc\\cycle", arc}})}}), false},
        {"nested archive of another name",
         writeArchive({{"e\\one", blobId(), "x"}, {"arc\\inner", arc, writeReferences({{"arc\\other", arc}})}}), true},
    };
    for (uint32_t flags : {sResource::FLAG_LOAD_NOW, sResource::FLAG_LOAD_QUEUED}) {
        for (const Case& c : cases) {
            rArchive* archive = loadArchive("cycle", c.bytes, flags);
            EXPECT_EQ(archive != nullptr, c.loads) << c.name << " flags " << flags;
            if (archive)
                archive->release();
            for (const char* path : {"arc\\cycle", "arc\\inner"}) {
                cResource* left = find(rArchive::DTI(), path);
                EXPECT_EQ(left, nullptr) << c.name << ": " << path << " is freed";
                if (left)
                    left->release();
            }
            EXPECT_EQ(cachedData("e\\one"), "(none)") << c.name;
        }
    }
}

// Entries pointing at one compressed stream: what they declare together is
// held to the inflate ratio times the file, plain and enciphered, on both
// paths, and a refused archive inflates nothing.
TEST_F(Archive, EntriesSharingBytesAreBoundByTheFileSize)
{
    KeyHookScope hook(&giveKey);
    const std::string zeros(256 * 1024, '\0');
    ASSERT_LE(zeros.size(), compress(zeros, 9).size() * rArchive::kMaxInflateRatio) << "one entry alone is fine";
    struct Case {
        const char* name;
        std::string data;
        uint32_t count;
        bool loads;
    };
    const Case cases[] = {
        {"two entries at the ratio", zeros, 2, false},
        {"many entries at the ratio", zeros, 200, false},
        {"two entries that compress little", sampleData(4000, 7), 2, true},
    };
    for (const char* key : {static_cast<const char*>(nullptr), kKey}) {
        for (uint32_t flags : {sResource::FLAG_LOAD_NOW, sResource::FLAG_LOAD_QUEUED}) {
            for (const Case& c : cases) {
                std::vector<Entry> entries = {{"z\\0", blobId(), c.data}};
                for (uint32_t i = 1; i < c.count; ++i)
                    entries.push_back({"z\\" + std::to_string(i), blobId(), c.data, 0, 0, 0});
                const std::string bytes = writeArchive(entries, key, 9);
                const uint64_t bound = uint64_t(rArchive::kMaxInflateRatio) * bytes.size();
                const std::string what = std::string(c.name) + (key ? " enciphered" : " plain");
                rTestBlob::sLoadedBytes = 0;
                rArchive* archive = loadArchive("shared", bytes, flags);
                EXPECT_EQ(archive != nullptr, c.loads) << what << " flags " << flags;
                EXPECT_LE(rTestBlob::sLoadedBytes.load(), bound) << what;
                if (archive) {
                    EXPECT_EQ(cachedData("z\\1"), c.data);
                    archive->release();
                } else {
                    EXPECT_EQ(rTestBlob::sLoadedBytes.load(), 0u) << what;
                }
                EXPECT_EQ(cachedData("z\\0"), "(none)") << what;
            }
        }
    }
}

} // namespace
