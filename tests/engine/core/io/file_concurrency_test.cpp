#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/io/file.h"
#include "platform/clipboard.h"
#include "tests/platform/temp_folder.h"

namespace {

// The owner polls isBusy and uses the bytes once it turns false, without
// calling wait: the worker's writes must be visible by then.
TEST(FileConcurrency, BackgroundReadIsVisibleWhenNoLongerBusy)
{
    TempFolder folder;
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31);
    writeBytes(folder / "f.bin", bytes);
    KxFile file(folder.engine("f.bin").c_str(), KxFile::MODE_READ_SECTOR);

    std::string out(250000, '\0');
    for (int round = 0; round < 4; ++round) {
        const uint32_t start = static_cast<uint32_t>(round * 10000 + 7);
        file.seek(static_cast<int32_t>(start), KxFile::ORIGIN_BEGIN);
        ASSERT_EQ(file.readAsync(out.data(), 250000), 250000u);
        while (file.isBusy())
            std::this_thread::yield();
        EXPECT_EQ(out, bytes.substr(start, 250000)) << round;
    }
    file.close();
}

TEST(FileConcurrency, ClipboardTakesWritersAndReadersFromManyThreads)
{
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            const std::string text(100 + t, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i) {
                platform::setClipboardData(10 + t, text.data(), static_cast<uint32_t>(text.size()));
                char out[128];
                EXPECT_EQ(platform::getClipboardData(10 + t, out, sizeof(out)), text.size());
                platform::getClipboardSize(10 + (t + 1) % 4);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    platform::emptyClipboard();
}

} // namespace
