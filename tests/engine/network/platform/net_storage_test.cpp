#include "engine/network/platform/net_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_user.h"
#include "tests/engine/network/platform/net_fixture.h"

namespace {

struct Script {
    std::map<int32_t, int> steps;    // steps a kind takes (default 1)
    std::map<int32_t, int> calls;    // body calls by kind
    std::map<int32_t, bool> failing; // kinds whose body fails
};

// Bodies that run for a scripted number of steps and count their calls, in
// its own script or one that outlives it.
class ScriptedStorage final : public KxNetStorage {
public:
    explicit ScriptedStorage(KxNetUser* owner, Script* script = nullptr)
        : KxNetStorage(owner), steps((script ? *script : mOwn).steps), calls((script ? *script : mOwn).calls),
          failing((script ? *script : mOwn).failing)
    {}
    ~ScriptedStorage() override { shutdown(); }

    Script mOwn;
    std::map<int32_t, int>& steps;
    std::map<int32_t, int>& calls;
    std::map<int32_t, bool>& failing;

protected:
    int32_t body(KxNetTask& task)
    {
        const int32_t kind = task.kind();
        ++calls[kind];
        if (failing[kind]) {
            task.setFatal(int32_t(0x800A0077), kind, kNetNoNative);
            return -1;
        }
        const int needed = steps.count(kind) ? steps[kind] : 1;
        task.setPhase(task.phase() + 1);
        if (task.phase() < needed)
            return 0;
        task.setResult(0, 42);
        return 1;
    }
    int32_t runList(KxNetTask& t) override { return body(t); }
    int32_t runOpenForWriting(KxNetTask& t) override { return body(t); }
    int32_t runOpenForReading(KxNetTask& t) override { return body(t); }
    int32_t runClose(KxNetTask& t) override { return body(t); }
    int32_t runWrite(KxNetTask& t) override { return body(t); }
    int32_t runRead(KxNetTask& t) override { return body(t); }
    const KxNetFileList& getListing() const override { return mList; }

private:
    KxNetFileList mList;
};

struct Listener final : KxNetStorageListener {
    void onReleased() override { add("released"); }
    void onFailed(const KxNetError& e) override { add("failed", e); }
    void onListed(uint32_t, const KxNetFileList&) override { add("listed"); }
    void onListFailed(uint32_t, const KxNetError& e) override { add("list failed", e); }
    void onOpenedForWriting(uint32_t) override { add("opened w"); }
    void onOpenForWritingFailed(uint32_t, const KxNetError& e) override { add("open w failed", e); }
    void onOpenedForReading(uint32_t) override { add("opened r"); }
    void onOpenForReadingFailed(uint32_t, const KxNetError& e) override { add("open r failed", e); }
    void onClosed(uint32_t) override { add("closed"); }
    void onWritten(uint32_t) override { add("written"); }
    void onWriteFailed(uint32_t, const KxNetError& e) override { add("write failed", e); }
    void onRead(uint32_t, uint32_t count) override { add("read " + std::to_string(count)); }
    void onReadFailed(uint32_t, const KxNetError& e) override { add("read failed", e); }

    void add(const std::string& s) { events.push_back(s); }
    void add(const std::string& s, const KxNetError& e)
    {
        char text[16];
        std::snprintf(text, sizeof(text), " %08X", uint32_t(e.mNo));
        events.push_back(s + text);
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    std::vector<std::string> events;
};

struct KxNetStorageTest : kxtest::NetFixture {
    KxNetStorageTest() : user(core.createUser(0, kNetServiceLan, 0)) {}
    void queue(KxNetStorage& s, int32_t kind, uint32_t flags = KxNetTask::FLAG_NEED_ANSWER)
    {
        const uintptr_t arguments[2] = {0, 0};
        s.getQueue().addTask(nullptr, kind, flags, 2, arguments);
    }

    KxNetCore core;
    std::unique_ptr<KxNetUser> user;
    Listener listener;
};

TEST_F(KxNetStorageTest, KindsWaitForTheKindsTheyConflictWith)
{
    using S = KxNetStorage;
    const int32_t kinds[] = {S::TASK_LIST,  S::TASK_OPEN_WRITE, S::TASK_OPEN_READ,
                             S::TASK_CLOSE, S::TASK_WRITE,      S::TASK_READ};
    // waits[waiting] = the running kinds that hold it back.
    const std::map<int32_t, std::vector<int32_t>> waits = {
        {S::TASK_LIST, {S::TASK_OPEN_WRITE, S::TASK_CLOSE}},
        {S::TASK_OPEN_WRITE, {S::TASK_OPEN_READ, S::TASK_CLOSE, S::TASK_WRITE, S::TASK_READ}},
        {S::TASK_OPEN_READ, {S::TASK_OPEN_WRITE, S::TASK_CLOSE, S::TASK_WRITE, S::TASK_READ}},
        {S::TASK_CLOSE, {S::TASK_LIST, S::TASK_OPEN_WRITE, S::TASK_OPEN_READ, S::TASK_WRITE, S::TASK_READ}},
        {S::TASK_WRITE, {S::TASK_OPEN_READ, S::TASK_CLOSE, S::TASK_READ}},
        {S::TASK_READ, {S::TASK_OPEN_READ, S::TASK_CLOSE, S::TASK_WRITE}},
    };
    for (int32_t running : kinds) {
        for (int32_t waiting : kinds) {
            if (running == waiting)
                continue;
            ScriptedStorage storage(user.get());
            storage.steps[running] = 3;
            queue(storage, running);
            storage.update(); // running now, two steps to go
            queue(storage, waiting);
            storage.update();
            const auto& held = waits.at(waiting);
            const bool waits = std::find(held.begin(), held.end(), running) != held.end();
            EXPECT_EQ(storage.calls[waiting], waits ? 0 : 1) << waiting << " beside " << running;
            storage.update();
            storage.update();
            EXPECT_EQ(storage.calls[waiting], 1) << waiting << " after " << running;
        }
    }
}

TEST_F(KxNetStorageTest, OnlyTasksThatNeedAnAnswerReport)
{
    ScriptedStorage storage(user.get());
    storage.setListener(&listener);
    queue(storage, KxNetStorage::TASK_LIST, 0);
    queue(storage, KxNetStorage::TASK_OPEN_WRITE, 0);
    storage.update();
    EXPECT_TRUE(listener.take().empty());
    std::vector<uint8_t> buffer(8);
    storage.openForReading(nullptr, "a");
    storage.update();
    storage.read(nullptr, buffer.data(), 8);
    storage.update();
    storage.failing[KxNetStorage::TASK_WRITE] = true;
    queue(storage, KxNetStorage::TASK_WRITE);
    storage.update();
    storage.close(nullptr);
    storage.update();
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"opened r", "read 42", "write failed 800A0077", "closed"}));
    storage.clearListener();
}

TEST_F(KxNetStorageTest, FailedStorageRefusesWorkButStillCloses)
{
    ScriptedStorage storage(user.get());
    storage.setListener(&listener);
    storage.setFatal(int32_t(0x800A0099), 0, kNetNoNative);
    std::vector<uint8_t> buffer(4);
    queue(storage, KxNetStorage::TASK_LIST);
    storage.openForReading(nullptr, "name");
    storage.read(nullptr, buffer.data(), 4);
    storage.close(nullptr);
    for (int i = 0; i < 3; ++i)
        storage.update();
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"failed 800A0099", "list failed 800A0099",
                                                         "open r failed 800A0099", "read failed 800A0099", "closed"}));
    EXPECT_EQ(storage.calls[KxNetStorage::TASK_READ], 0);
    EXPECT_EQ(storage.calls[KxNetStorage::TASK_CLOSE], 1);
    storage.clearListener();
}

TEST_F(KxNetStorageTest, OwnerFailureIsReportedOnceAndClosesTheOpenFile)
{
    ScriptedStorage storage(user.get());
    storage.setListener(&listener);
    storage.openForReading(nullptr, "name");
    storage.update();
    ASSERT_TRUE(storage.isOpened());
    listener.take();
    user->setFatal(int32_t(0x80000055), 0, kNetNoNative);
    for (int i = 0; i < 4; ++i)
        storage.update();
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"failed 80000055"}));
    EXPECT_EQ(storage.calls[KxNetStorage::TASK_CLOSE], 1); // the queued close answers nobody
    EXPECT_FALSE(storage.isOpened());
    storage.clearListener();
}

TEST_F(KxNetStorageTest, DestructionWaitsForARunningReadThenCloses)
{
    Script script;
    auto storage = std::make_unique<ScriptedStorage>(user.get(), &script);
    storage->setListener(&listener);
    storage->openForReading(nullptr, "name");
    storage->update();
    script.steps[KxNetStorage::TASK_READ] = 5;
    std::vector<uint8_t> buffer(4);
    storage->read(nullptr, buffer.data(), 4);
    storage->update();
    listener.take();
    const int sleepsBefore = sleeps;
    storage.reset();
    EXPECT_EQ(script.calls[KxNetStorage::TASK_READ], 5);
    EXPECT_EQ(script.calls[KxNetStorage::TASK_CLOSE], 1);
    EXPECT_GE(sleeps - sleepsBefore, 4); // pumped with sleeps, never spun
    // The read finished while the storage was being destroyed.
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"failed 800A0006", "read failed 800A0006", "released"}));
}

TEST(KxNetFileRecord, CopiesTheOwnerOnlyWhenValid)
{
    KxNetFileRecord a;
    std::snprintf(a.mName, sizeof(a.mName), "save.bin");
    a.mSize = 99;
    KxNetFileRecord b;
    b.mOwner.setPlatformUser(7);
    b = a;
    EXPECT_STREQ(b.mName, "save.bin");
    EXPECT_EQ(b.mSize, 99u);
    EXPECT_EQ(b.mOwner.getU64(), 7u); // a had no owner: b keeps its own
    a.mOwner.setPlatformUser(9);
    b = a;
    EXPECT_EQ(b.mOwner.getU64(), 9u);
    KxNetFileList list;
    list.mCount = 1;
    list.mFiles[0] = a;
    list.clear();
    EXPECT_EQ(list.mCount, 0);
    EXPECT_STREQ(list.mFiles[0].mName, "");
    EXPECT_FALSE(list.mFiles[0].mOwner.isValid());
}

} // namespace
