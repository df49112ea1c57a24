#include "engine/network/session/net_storage_object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/network/platform/net_local_storage.h"
#include "engine/network/platform/net_user.h"
#include "engine/network/session/net_system.h"
#include "tests/engine/network/platform/net_fixture.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/env_guard.h"

namespace {

using nNetwork::Storage;

// The title storage option: local folders (bit 1), title storage (bit 3).
constexpr uint32_t kTitle = 0xA;
constexpr uint32_t kUser = 0x12;

// A network system whose user 0 has started on the fake platform, with its
// data folder in a temporary folder.
struct StorageObjectTest : kxtest::NetFixture {
    StorageObjectTest() : data("XDG_DATA_HOME", folder.path())
    {
        network.bootContext(0, 2, kNetServicePlatform, 0);
        for (int i = 0; i < 100 && !network.isActiveContextOnline(); ++i)
            frame();
        network.createStorage();
        storage = network.getSessionStorage();
    }
    void frame()
    {
        client.runCallbacks();
        advance(17);
        network.move();
    }
    void untilDone()
    {
        for (int i = 0; i < 20 && storage->isPending(); ++i)
            frame();
    }
    void putTitleFile(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(folder / "KxNetLocalTitleStorage");
        std::ofstream(folder / ("KxNetLocalTitleStorage/" + name), std::ios::binary) << text;
    }
    std::string fileAt(const std::string& relative)
    {
        std::ifstream in(folder / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempFolder folder;
    ScopedEnv data;
    sNetwork network;
    Storage* storage = nullptr;
};

TEST_F(StorageObjectTest, ReadsAFileAndWritesItBack)
{
    ASSERT_TRUE(network.isActiveContextOnline());
    ASSERT_NE(storage, nullptr);
    putTitleFile("info.bin", "first text");
    storage->setup(0, kNetServicePlatform, kTitle);
    EXPECT_FALSE(storage->write("x", 1)); // no read yet
    char buffer[64] = {};
    ASSERT_TRUE(storage->read("info.bin", buffer, sizeof(buffer)));
    EXPECT_EQ(storage->getState(), Storage::STATE_READ);
    EXPECT_TRUE(storage->isPending());
    EXPECT_FALSE(storage->read("info.bin", buffer, sizeof(buffer))); // not idle
    untilDone();
    ASSERT_TRUE(storage->isDone());
    EXPECT_EQ(storage->getResult().mCount, 10u);
    EXPECT_EQ(storage->getResult().mError.mNo, 0);
    EXPECT_EQ(std::string(buffer), "first text");

    std::string replaced = "second";
    ASSERT_TRUE(storage->write(replaced.data(), uint32_t(replaced.size())));
    replaced.assign("XXXXXX"); // the data was copied
    EXPECT_EQ(storage->getState(), Storage::STATE_WRITE);
    untilDone();
    EXPECT_TRUE(storage->isDone());
    EXPECT_EQ(storage->getResult().mCount, 6u);
    EXPECT_EQ(fileAt("KxNetLocalTitleStorage/info.bin"), "second");
    storage->close();
    EXPECT_EQ(storage->getState(), Storage::STATE_IDLE);
    EXPECT_EQ(storage->getHandle(), nullptr);
}

TEST_F(StorageObjectTest, FailuresAnswerOrRefuse)
{
    char buffer[8];
    // Not set up: no service to open.
    EXPECT_FALSE(storage->read("a", buffer, sizeof(buffer)));
    // A user without a context has no storage.
    storage->setup(3, kNetServicePlatform, kTitle);
    EXPECT_FALSE(storage->read("a", buffer, sizeof(buffer)));
    // Flags that name no storage kind.
    storage->setup(0, kNetServicePlatform, 0x2);
    EXPECT_FALSE(storage->read("a", buffer, sizeof(buffer)));
    // A missing file: the read starts and answers the file error once.
    storage->setup(0, kNetServicePlatform, kTitle);
    ASSERT_TRUE(storage->read("missing.bin", buffer, sizeof(buffer)));
    untilDone();
    EXPECT_TRUE(storage->isDone());
    EXPECT_EQ(storage->getResult().mError.mNo, KxNetLocalStorage::kErrorFile);
}

TEST_F(StorageObjectTest, CloseDuringAReadHandsTheHandleOffAndNeverWritesTheBuffer)
{
    putTitleFile("info.bin", "text");
    storage->setup(0, kNetServicePlatform, kTitle);
    std::vector<std::vector<char>> buffers(Storage::kHandOffs + 1, std::vector<char>(8, '#'));
    for (int i = 0; i < Storage::kHandOffs; ++i) {
        ASSERT_TRUE(storage->read("info.bin", buffers[i].data(), 8));
        storage->close();
        EXPECT_EQ(storage->handOffCount(), i + 1);
    }
    // A ninth close finds no free slot: the handle goes at once.
    ASSERT_TRUE(storage->read("info.bin", buffers[8].data(), 8));
    storage->close();
    EXPECT_EQ(storage->handOffCount(), Storage::kHandOffs);
    EXPECT_EQ(storage->getHandle(), nullptr);
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(storage->handOffCount(), 0);
    for (const std::vector<char>& b : buffers)
        EXPECT_EQ(std::string(b.begin(), b.end()), "########");
    EXPECT_FALSE(storage->isDone());
}

TEST_F(StorageObjectTest, SetupWithOtherValuesClosesTheOpenHandle)
{
    putTitleFile("info.bin", "title");
    storage->setup(0, kNetServicePlatform, kTitle);
    char buffer[16] = {};
    ASSERT_TRUE(storage->read("info.bin", buffer, sizeof(buffer)));
    untilDone();
    KxNetStorage* title = storage->getHandle();
    ASSERT_NE(title, nullptr);
    storage->setup(0, kNetServicePlatform, kUser);
    EXPECT_EQ(storage->getHandle(), nullptr);
    EXPECT_EQ(storage->getState(), Storage::STATE_IDLE);
    ASSERT_TRUE(storage->read("info.bin", buffer, sizeof(buffer)));
    auto* handle = static_cast<KxNetLocalStorage*>(storage->getHandle());
    EXPECT_EQ(std::string(handle->getPrefix()).rfind("KxNetLocalUserStorage\\", 0), 0u);
}

TEST_F(StorageObjectTest, ALostPeerClosesTheObject)
{
    putTitleFile("info.bin", "title");
    storage->setup(0, kNetServicePlatform, kTitle);
    char buffer[16] = {};
    ASSERT_TRUE(storage->read("info.bin", buffer, sizeof(buffer)));
    untilDone();
    network.getContext(0, kNetServicePlatform)->setFatal(int32_t(0x80000099), 0, kNetNoNative);
    frame();
    frame();
    EXPECT_EQ(storage->getHandle(), nullptr);
    EXPECT_EQ(storage->getState(), Storage::STATE_IDLE);
}

TEST_F(StorageObjectTest, AContextShutdownWaitsForTheHandleOfItsUser)
{
    putTitleFile("info.bin", "title");
    storage->setup(0, kNetServicePlatform, kTitle);
    char buffer[16] = {};
    ASSERT_TRUE(storage->read("info.bin", buffer, sizeof(buffer)));
    network.shutdownContext(0, kNetServicePlatform);
    for (int i = 0; i < 20 && network.getContextState(0, kNetServicePlatform) != 0; ++i)
        frame();
    EXPECT_EQ(network.getContextState(0, kNetServicePlatform), 0);
    EXPECT_EQ(storage->getHandle(), nullptr);
    EXPECT_EQ(storage->handOffCount(), 0);
}

} // namespace
