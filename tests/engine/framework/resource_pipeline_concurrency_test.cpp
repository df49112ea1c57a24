#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/archive.h"
#include "engine/framework/resource_system.h"
#include "tests/engine/framework/resource_fixture.h"

namespace {

using namespace test_archive;

// Its first load waits at a gate until the test opens it; every load
// records how many run at once.
class rTestGate : public rTestBlob {
    KX_DTI_DECLARE(rTestGate)

public:
    const char* getExtension() override { return "gate"; }
    bool load(KxStream* stream) override
    {
        const int inside = sInside.fetch_add(1) + 1;
        int most = sMostInside.load();
        while (inside > most && !sMostInside.compare_exchange_weak(most, inside)) {}
        if (sCalls.fetch_add(1) == 0) {
            sEntered = true;
            for (int i = 0; i < 20000 && !sOpen; ++i)
                platform::Thread::sleep(1);
        }
        const bool ok = rTestBlob::load(stream);
        sInside.fetch_sub(1);
        return ok;
    }

    static inline std::atomic<int> sInside{0};
    static inline std::atomic<int> sMostInside{0};
    static inline std::atomic<int> sCalls{0};
    static inline std::atomic<bool> sEntered{false};
    static inline std::atomic<bool> sOpen{false};
};
KX_DTI_DEFINE(rTestGate, rTestBlob, 0, 0)

// A ring of three chunks, so that the reader wraps around it often.
class ResourcePipeline : public ResourceFixture {
protected:
    ResourcePipeline() : ResourceFixture(3 * sResource::kChunkSize) {}

    std::vector<Entry> archiveEntries(const std::string& prefix, uint32_t count)
    {
        std::vector<Entry> entries;
        for (uint32_t i = 0; i < count; ++i)
            entries.push_back({prefix + std::to_string(i), blobId(), sampleData(9000 + 5011 * i, i), 0, i % 4});
        return entries;
    }
};

TEST_F(ResourcePipeline, QueuedArchivesLoadWhileOtherThreadsRequest)
{
    constexpr int kArchives = 4;
    std::vector<std::vector<Entry>> contents;
    std::vector<cResource*> archives;
    for (int a = 0; a < kArchives; ++a) {
        contents.push_back(archiveEntries("a" + std::to_string(a) + "\\e", 30));
        writeNative("arc/p" + std::to_string(a) + ".arc", writeArchive(contents.back()));
    }
    for (int i = 0; i < 8; ++i)
        writeResource("loose" + std::to_string(i) + ".blob", "loose " + std::to_string(i));
    for (int a = 0; a < kArchives; ++a) {
        archives.push_back(get(rArchive::DTI(), ("arc\\p" + std::to_string(a)).c_str(), sResource::FLAG_LOAD_QUEUED));
        ASSERT_NE(archives.back(), nullptr);
    }
    // Meanwhile two threads get, find and release loose files and entries.
    std::vector<std::thread> requesters;
    for (int t = 0; t < 2; ++t) {
        requesters.emplace_back([this, t] {
            for (int round = 0; round < 40; ++round) {
                const std::string loose = "loose" + std::to_string((round + t) % 8);
                if (cResource* r = mpSystem->getResource(&rTestBlob::DTI(), loose.c_str(), sResource::FLAG_LOAD_NOW))
                    r->release();
                const std::string entry = "a" + std::to_string(round % kArchives) + "\\e" + std::to_string(round % 30);
                if (cResource* r = mpSystem->getResource(&rTestBlob::DTI(), entry.c_str(), sResource::FLAG_FIND_ONLY))
                    r->release();
            }
        });
    }
    for (std::thread& thread : requesters)
        thread.join();
    ASSERT_TRUE(waitIdle());
    for (int a = 0; a < kArchives; ++a) {
        auto* archive = static_cast<rArchive*>(archives[a]);
        ASSERT_TRUE(archive->isLoaded()) << a;
        for (uint32_t i = 0; i < contents[a].size(); ++i) {
            auto* entry = static_cast<rTestBlob*>(archive->getEntry(i));
            ASSERT_NE(entry, nullptr);
            EXPECT_TRUE(entry->isLoaded());
            EXPECT_EQ(entry->mData, contents[a][i].data);
        }
        archive->release();
    }
}

TEST_F(ResourcePipeline, ConcurrentGetsOfOneKeyShareOneObject)
{
    writeResource("shared.blob", "shared");
    std::vector<cResource*> got[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, &got, t] {
            for (int i = 0; i < 25; ++i)
                got[t].push_back(mpSystem->getResource(&rTestBlob::DTI(), "shared", sResource::FLAG_LOAD_NOW));
        });
    for (std::thread& thread : threads)
        thread.join();
    cResource* first = got[0].front();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getRefCount(), 100);
    for (auto& list : got)
        for (cResource* resource : list) {
            EXPECT_EQ(resource, first);
            resource->release();
        }
}

TEST_F(ResourcePipeline, StoppingDuringAnArchiveEndsEveryThread)
{
    writeNative("arc/big.arc", writeArchive(archiveEntries("b\\e", 60), nullptr, 0));
    cResource* archive = get(rArchive::DTI(), "arc\\big", sResource::FLAG_LOAD_QUEUED);
    ASSERT_NE(archive, nullptr);
    platform::Thread::sleep(5);
    mpSystem->stopLoadThread();
    EXPECT_FALSE(mpSystem->isLoading());
    // Loaded before the stop came, or failed: never left half done.
    EXPECT_TRUE(archive->isLoaded() || (archive->getState() & cResource::STATE_FAILED));
    archive->release();
}

// Through the workers: an archive holding itself among many entries, and
// one holding an archive that holds it back, fail without touching a freed
// entry, while another thread requests the same entries.
TEST_F(ResourcePipeline, SelfNamingArchivesFailCleanly)
{
    const uint32_t arc = rArchive::DTI().getID();
    std::vector<Entry> self = archiveEntries("s\\e", 12);
    self.insert(self.begin() + 6, Entry{"arc\\self", arc, writeArchive({})});
    std::vector<Entry> cycle = archiveEntries("c\\e", 12);
    cycle.insert(cycle.begin() + 6, Entry{"arc\\inner", arc, writeArchive({{"arc\\cycle", arc, "x"}})});
    writeNative("arc/self.arc", writeArchive(self));
    writeNative("arc/cycle.arc", writeArchive(cycle));
    std::thread requester([this] {
        for (int round = 0; round < 60; ++round) {
            const std::string entry = (round % 2 ? "s\\e" : "c\\e") + std::to_string(round % 12);
            if (cResource* r = mpSystem->getResource(&rTestBlob::DTI(), entry.c_str(), sResource::FLAG_FIND_ONLY))
                r->release();
        }
    });
    for (const char* path : {"arc\\self", "arc\\cycle"}) {
        cResource* archive = get(rArchive::DTI(), path, sResource::FLAG_LOAD_QUEUED);
        ASSERT_NE(archive, nullptr);
        ASSERT_TRUE(waitIdle());
        EXPECT_FALSE(archive->isLoaded()) << path;
        archive->release();
        EXPECT_EQ(get(rArchive::DTI(), path, sResource::FLAG_FIND_ONLY), nullptr) << path;
    }
    requester.join();
}

// An entry another thread is still loading from its own archive is held by
// a queued archive, not loaded a second time by a worker.
TEST_F(ResourcePipeline, AnEntryLoadingOnAnotherThreadIsNotLoadedTwice)
{
    rTestGate::sMostInside = 0;
    rTestGate::sCalls = 0;
    rTestGate::sEntered = false;
    rTestGate::sOpen = false;
    const uint32_t gate = rTestGate::DTI().getID();
    std::string sequential = writeArchive({{"g\\gate", gate, "gate data"}});
    std::vector<Entry> queued = archiveEntries("g\\e", 6);
    queued.insert(queued.begin() + 3, Entry{"g\\gate", gate, "gate data"});
    writeNative("arc/queued.arc", writeArchive(queued));

    std::thread loader([this, &sequential] {
        auto* archive = static_cast<rArchive*>(mpSystem->createPlaceholder(&rArchive::DTI(), "arc\\seq", 0, 2));
        KxMemoryStream stream(sequential.data(), static_cast<uint32_t>(sequential.size()), KxMemoryStream::FLAG_READ);
        EXPECT_TRUE(archive->load(&stream));
        archive->release();
    });
    for (int i = 0; i < 20000 && !rTestGate::sEntered; ++i)
        platform::Thread::sleep(1);
    ASSERT_TRUE(rTestGate::sEntered);
    cResource* archive = get(rArchive::DTI(), "arc\\queued", sResource::FLAG_LOAD_QUEUED);
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(waitIdle());
    rTestGate::sOpen = true;
    loader.join();
    EXPECT_TRUE(archive->isLoaded());
    EXPECT_EQ(rTestGate::sMostInside.load(), 1) << "one load at a time";
    EXPECT_EQ(rTestGate::sCalls.load(), 1);
    auto* entry = static_cast<rTestBlob*>(static_cast<rArchive*>(archive)->getEntry(3));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mData, "gate data");
    archive->release();
}

} // namespace
