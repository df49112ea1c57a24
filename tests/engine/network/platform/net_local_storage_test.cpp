#include "engine/network/platform/net_local_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_user.h"
#include "tests/engine/network/platform/net_fixture.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/env_guard.h"

namespace {

// Keeps the last outcome of each kind.
struct Outcomes final : KxNetStorageListener {
    void onListed(uint32_t, const KxNetFileList& files) override
    {
        names.clear();
        for (int32_t i = 0; i < files.mCount; ++i)
            names.push_back(std::string(files.mFiles[i].mName) + ":" + std::to_string(files.mFiles[i].mSize));
    }
    void onOpenForWritingFailed(uint32_t, const KxNetError& e) override { error = e; }
    void onOpenForReadingFailed(uint32_t, const KxNetError& e) override { error = e; }
    void onWriteFailed(uint32_t, const KxNetError& e) override { error = e; }
    void onRead(uint32_t, uint32_t n) override { count = n; }
    void onReadFailed(uint32_t, const KxNetError& e) override { error = e; }
    std::vector<std::string> names;
    KxNetError error;
    uint32_t count = 0;
};

struct KxNetLocalStorageTest : kxtest::NetFixture {
    KxNetLocalStorageTest() : data("XDG_DATA_HOME", folder.path()), user(core.createUser(0, kNetServiceLan, 0))
    {
        storage.reset(core.createStorage(user.get(), kNetServiceLan, 0xA));
        storage->setListener(&outcomes);
    }
    ~KxNetLocalStorageTest() override
    {
        storage->clearListener();
        storage.reset();
    }
    // Queues a task of the queue's own kind with arguments and runs it.
    void run(int32_t kind, std::vector<uintptr_t> arguments)
    {
        storage->getQueue().addTask(nullptr, kind, KxNetTask::FLAG_NEED_ANSWER, int32_t(arguments.size()),
                                    arguments.data());
        storage->update();
    }
    std::string titleFile(const std::string& name) const { return folder / ("KxNetLocalTitleStorage/" + name); }
    static uintptr_t word(const void* p) { return reinterpret_cast<uintptr_t>(p); }

    TempFolder folder;
    ScopedEnv data;
    KxNetCore core;
    std::unique_ptr<KxNetUser> user;
    std::unique_ptr<KxNetStorage> storage;
    Outcomes outcomes;
};

TEST_F(KxNetLocalStorageTest, PrefixNamesTitleOrThePlayersFolder)
{
    auto* title = static_cast<KxNetLocalStorage*>(storage.get());
    EXPECT_STREQ(title->getPrefix(), "KxNetLocalTitleStorage\\");
    std::unique_ptr<KxNetStorage> userStorage(core.createStorage(user.get(), kNetServicePlatform, 0x12));
    ASSERT_NE(userStorage, nullptr);
    char id[KxNetUniqueId::kSize + 1];
    user->getUniqueId().toText(id, sizeof(id));
    EXPECT_EQ(std::string(static_cast<KxNetLocalStorage*>(userStorage.get())->getPrefix()),
              std::string("KxNetLocalUserStorage\\") + id + "\\");
}

TEST_F(KxNetLocalStorageTest, WritesAndReadsContinueInTheDataFolder)
{
    const char* name = "cache.bin";
    run(KxNetStorage::TASK_OPEN_WRITE, {word(name)});
    run(KxNetStorage::TASK_WRITE, {word("hello "), 6});
    run(KxNetStorage::TASK_WRITE, {word("world"), 5});
    storage->close(nullptr);
    storage->update();
    std::ifstream written(titleFile(name));
    std::string text((std::istreambuf_iterator<char>(written)), {});
    EXPECT_EQ(text, "hello world");

    // Opening again for writing replaces the file.
    run(KxNetStorage::TASK_OPEN_WRITE, {word(name)});
    run(KxNetStorage::TASK_WRITE, {word("HELLO"), 5});
    std::string name2 = name; // the open copies the name
    storage->openForReading(nullptr, name2.c_str());
    name2.assign("xxxxxxxxx");
    storage->update();
    char buffer[4] = {};
    storage->read(nullptr, buffer, 3);
    storage->update();
    EXPECT_EQ(outcomes.count, 3u);
    EXPECT_EQ(std::string(buffer, 3), "HEL");
    storage->read(nullptr, buffer, 4);
    storage->update();
    EXPECT_EQ(outcomes.count, 2u); // the end of the file
    EXPECT_EQ(std::string(buffer, 2), "LO");
}

TEST_F(KxNetLocalStorageTest, ListingSkipsDotNamesAndFoldersAndStopsAt64)
{
    std::filesystem::create_directories(titleFile("sub"));
    std::ofstream(titleFile(".hidden")) << "x";
    std::ofstream(titleFile("a.txt")) << "abc";
    run(KxNetStorage::TASK_LIST, {});
    EXPECT_EQ(outcomes.names, (std::vector<std::string>{"a.txt:3"}));
    for (int i = 0; i < 70; ++i)
        std::ofstream(titleFile("f" + std::to_string(i)));
    run(KxNetStorage::TASK_LIST, {});
    EXPECT_EQ(outcomes.names.size(), 64u);
}

TEST_F(KxNetLocalStorageTest, BadRequestsFailWithTheirErrors)
{
    char buffer[8];
    const std::string longName(300, 'n');
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<uintptr_t> arguments;
        int32_t no;
        int32_t cause;
    };
    const Case cases[] = {
        {"read before any open", KxNetStorage::TASK_READ, {word(buffer), 8}, KxNetLocalStorage::kErrorNotOpened, 0},
        {"write before any open", KxNetStorage::TASK_WRITE, {word("ab"), 2}, KxNetLocalStorage::kErrorNotOpened, 0},
        {"open without a name", KxNetStorage::TASK_OPEN_WRITE, {}, KxNetLocalStorage::kErrorArgument, 1},
        {"open with a null name", KxNetStorage::TASK_OPEN_READ, {0}, KxNetLocalStorage::kErrorArgument, 1},
        {"a name that does not fit",
         KxNetStorage::TASK_OPEN_READ,
         {word(longName.c_str())},
         KxNetLocalStorage::kErrorArgument,
         3},
        {"read without arguments", KxNetStorage::TASK_READ, {}, KxNetLocalStorage::kErrorArgument, 1},
        {"read into nothing", KxNetStorage::TASK_READ, {0, 8}, KxNetLocalStorage::kErrorArgument, 2},
        {"write of zero bytes", KxNetStorage::TASK_WRITE, {word("ab"), 0}, KxNetLocalStorage::kErrorArgument, 2},
        {"open a missing file", KxNetStorage::TASK_OPEN_READ, {word("missing")}, 0, 0},
        {"read the missing file", KxNetStorage::TASK_READ, {word(buffer), 8}, KxNetLocalStorage::kErrorFile, ENOENT},
    };
    for (const Case& c : cases) {
        outcomes.error = KxNetError{};
        run(c.kind, c.arguments);
        EXPECT_EQ(outcomes.error.mNo, c.no) << c.what;
        EXPECT_EQ(outcomes.error.mCause, c.cause) << c.what;
    }
}

} // namespace
