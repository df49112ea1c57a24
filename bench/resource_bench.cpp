// Loading a 64 MiB archive of 1,000 entries through the resource system
// (the pipeline on the loading thread, and the sequential path on the
// calling thread) against inflating the same entries with plain zlib on
// one thread from memory. The entries inflate into a reused buffer, as the
// plain inflate does, so that both measure reading and inflating alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include <zlib.h>

#include "engine/framework/archive.h"
#include "engine/framework/resource_system.h"
#include "platform/thread.h"
#include "tests/engine/framework/archive_writer.h"
#include "tests/platform/temp_folder.h"

namespace {

using namespace test_archive;

constexpr uint32_t kEntryCount = 1000;
// About 64 KiB of compressed data per entry.
constexpr uint32_t kEntrySize = 112 * 1024;

// Inflates its entry into a buffer of the loading thread and keeps nothing.
class rBenchSink : public cResource {
    KX_DTI_DECLARE(rBenchSink)

public:
    const char* getExtension() override { return "sink"; }
    bool load(KxStream* stream) override
    {
        thread_local std::vector<uint8_t> buffer(kEntrySize);
        const uint32_t size = stream->getSize();
        return size <= buffer.size() && stream->read(buffer.data(), size) == size;
    }
};

KxDTI& rBenchSink::DTI()
{
    static KxDTIFor<rBenchSink> record("rBenchSink", &cResource::DTI(), sizeof(rBenchSink), 0, 0, 0);
    return record;
}
[[maybe_unused]] const KxDTI& gSinkRecord = rBenchSink::DTI();

struct Data {
    TempFolder folder;
    std::vector<Entry> entries;
    std::vector<std::string> packed;
    uint64_t archiveBytes = 0;
    uint64_t inflatedBytes = 0;
    sResource* system = nullptr;

    Data()
    {
        for (uint32_t i = 0; i < kEntryCount; ++i) {
            entries.push_back({"bench\\e" + std::to_string(i), rBenchSink::DTI().getID(), sampleData(kEntrySize, i)});
            packed.push_back(compress(entries.back().data));
            inflatedBytes += kEntrySize;
        }
        const std::string bytes = writeArchive(entries);
        archiveBytes = bytes.size();
        writeBytes(folder / "nativePCVosk/arc/bench.arc", bytes);
        system = new sResource;
        system->setRootDirectory(folder.path().c_str());
        system->setForceBackGround(false);
    }
};

Data& data()
{
    static Data instance;
    return instance;
}

void loadArchive(benchmark::State& state, uint32_t flags)
{
    Data& d = data();
    for (auto _ : state) {
        cResource* archive = d.system->getResource(&rArchive::DTI(), "arc\\bench", flags);
        while (d.system->isLoading())
            platform::Thread::sleep(1);
        if (!archive || !archive->isLoaded()) {
            state.SkipWithError("the archive did not load");
            break;
        }
        archive->release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.inflatedBytes));
    state.counters["archive_MiB"] = double(d.archiveBytes) / (1024.0 * 1024.0);
    state.counters["workers"] = d.system->getWorkerCount();
}

void BM_ArchivePipeline(benchmark::State& state)
{
    loadArchive(state, sResource::FLAG_LOAD_QUEUED);
}

void BM_ArchiveSequential(benchmark::State& state)
{
    loadArchive(state, sResource::FLAG_LOAD_NOW);
}

void BM_ZlibInflateOneThread(benchmark::State& state)
{
    Data& d = data();
    std::vector<Bytef> out(kEntrySize);
    for (auto _ : state) {
        for (const std::string& packed : d.packed) {
            uLongf size = kEntrySize;
            if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) !=
                Z_OK) {
                state.SkipWithError("inflate failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.inflatedBytes));
}

BENCHMARK(BM_ArchivePipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibInflateOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
