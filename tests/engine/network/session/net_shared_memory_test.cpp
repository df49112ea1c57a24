#include "engine/network/session/net_shared_memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/crc32.h"
#include "tests/fixtures/net_session_mesh.h"

namespace {

using nNetwork::nSharedMemory2::CConsistentHash;
using nNetwork::nSharedMemory2::Object;

struct Answers final : nNetwork::nSharedMemory2::ResultReceiver {
    void onSuccess(int32_t member, const char* name, const uint8_t* data, uint32_t size) override
    {
        got.push_back("ok " + std::to_string(member) + " " + name + " " +
                      std::string(reinterpret_cast<const char*>(data), size));
    }
    void onFailure(int32_t member, const char* name) override
    {
        got.push_back("no " + std::to_string(member) + " " + name);
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(got);
        return out;
    }
    std::vector<std::string> got;
};

// Three machines of one session, each with its store; node 0 keeps the
// records "door" (reliable) and "lamp".
struct Machines {
    Machines() : mesh(3)
    {
        for (int32_t i = 0; i < 3; ++i) {
            store.push_back(std::make_unique<Object>(&mesh[i].session));
            EXPECT_TRUE(store[i]->start(0));
            store[i]->setResultReceiver(&answers[i]);
        }
        store[0]->addRecord("door", true)->mData = "closed";
        store[0]->addRecord("lamp", false);
    }
    // Node from sends kind to node 0, then the mesh runs until answers came.
    void ask(int32_t from, Object::Kind kind, const char* name, uint8_t mode, const char* data = nullptr)
    {
        EXPECT_TRUE(store[from]->send(0, kind, name, mode, data, data ? uint32_t(std::strlen(data)) : 0));
        mesh.step(6);
    }
    int32_t ownerOf(const char* name) { return store[0]->findRecord(name)->mOwner; }

    kx::test::PipeMesh mesh;
    std::vector<std::unique_ptr<Object>> store;
    Answers answers[3];
};

struct SharedMemoryTest : ::testing::Test, Machines {};

TEST_F(SharedMemoryTest, StartsOnceOnTheChannelOfItsType)
{
    EXPECT_FALSE(store[0]->start(0));
    EXPECT_EQ(store[0]->getSlot(), 5);
    EXPECT_EQ(mesh[0].session.getCallback().getEntry(5).mpParent != nullptr, true);
    store[0]->stop();
    EXPECT_EQ(mesh[0].session.getCallback().getEntry(5).mpParent, nullptr);
    EXPECT_TRUE(store[0]->start(1));
    EXPECT_EQ(store[0]->getSlot(), 6);
    EXPECT_NE(mesh[0].session.getCallback().getEntry(6).mpParent, nullptr);
}

TEST_F(SharedMemoryTest, TakeOwnershipByModeAndOwner)
{
    struct Case {
        const char* what;
        const char* name;
        int32_t ownerBefore;
        uint8_t mode;
        std::vector<std::string> heard; // by node 1
        int32_t ownerAfter;
        uint32_t pending;
    };
    const Case cases[] = {
        {"free record", "door", -1, Object::MODE_WAIT, {"ok 0 door closed"}, 1, 0},
        {"owned, waiting", "door", 2, Object::MODE_WAIT, {}, 2, 1},
        {"owned, taken over", "door", 2, Object::MODE_TAKE_OVER, {"ok 0 door closed"}, 1, 0},
        {"owned, other mode", "door", 2, 1, {"no 0 door"}, 2, 0},
        {"unknown, other mode", "window", -1, 1, {"no 0 window"}, -1, 0},
        {"unknown, take over", "window", -1, Object::MODE_TAKE_OVER, {"no 0 window"}, -1, 0},
        {"unknown, waiting", "window", -1, Object::MODE_WAIT, {}, -1, 1},
    };
    for (const Case& c : cases) {
        Machines fresh;
        if (c.ownerBefore >= 0)
            fresh.store[0]->findRecord("door")->mOwner = c.ownerBefore;
        fresh.ask(1, Object::KIND_TAKE, c.name, c.mode);
        EXPECT_EQ(fresh.answers[1].take(), c.heard) << c.what;
        if (fresh.store[0]->findRecord(c.name)) {
            EXPECT_EQ(fresh.ownerOf(c.name), c.ownerAfter) << c.what;
        }
        EXPECT_EQ(fresh.store[0]->getPendingCount(), c.pending) << c.what;
    }
}

TEST_F(SharedMemoryTest, WritesComeFromTheOwnerOrWithAMode)
{
    ask(1, Object::KIND_TAKE, "door", Object::MODE_WAIT);
    answers[1].take();
    ask(2, Object::KIND_WRITE, "door", Object::MODE_WAIT, "open");
    EXPECT_EQ(answers[2].take(), (std::vector<std::string>{"no 0 door"}));
    ask(1, Object::KIND_WRITE, "door", Object::MODE_WAIT, "ajar");
    EXPECT_EQ(answers[1].take(), (std::vector<std::string>{"ok 0 door ajar"}));
    ask(2, Object::KIND_WRITE, "door", 1, "open");
    EXPECT_EQ(answers[2].take(), (std::vector<std::string>{"ok 0 door open"}));
    // A release by another member changes nothing; the owner's frees it.
    ask(2, Object::KIND_RELEASE, "door", 0);
    EXPECT_EQ(ownerOf("door"), 1);
    ask(1, Object::KIND_RELEASE, "door", 0);
    EXPECT_EQ(ownerOf("door"), -1);
}

TEST_F(SharedMemoryTest, WaitingRequestIsGrantedWhenTheOwnerLeaves)
{
    ask(1, Object::KIND_TAKE, "door", Object::MODE_WAIT);
    ask(2, Object::KIND_TAKE, "door", Object::MODE_WAIT);
    ask(2, Object::KIND_TAKE, "door", Object::MODE_WAIT); // once per member
    EXPECT_EQ(store[0]->getPendingCount(), 1u);
    EXPECT_TRUE(answers[2].take().empty());
    // Member 1 leaves node 0's session.
    mesh[0].session.getDriver().onMemberRemoved(nullptr, kx::test::memberView(1));
    EXPECT_EQ(ownerOf("door"), 2);
    mesh.step(6);
    EXPECT_EQ(answers[2].take(), (std::vector<std::string>{"ok 0 door closed"}));
    EXPECT_EQ(store[0]->getPendingCount(), 0u);
}

TEST_F(SharedMemoryTest, JoiningMemberReceivesTheRecordsThisMachineOwns)
{
    store[0]->findRecord("door")->mOwner = 0;
    store[0]->findRecord("lamp")->mOwner = 1;
    store[2]->addRecord("door", true);
    store[2]->addRecord("lamp", false);
    // Node 0's session reports member 2 (already routed) as joined.
    mesh[0].session.getDriver().onMemberAdded(nullptr, kx::test::memberView(2));
    mesh.step(6);
    EXPECT_EQ(store[2]->findRecord("door")->mData, "closed");
    EXPECT_EQ(store[2]->findRecord("lamp")->mData, "");
}

TEST_F(SharedMemoryTest, MalformedAndStrangersMessagesAreDropped)
{
    const std::vector<std::vector<uint8_t>> messages = {
        {},                                         // nothing
        {Object::KIND_TAKE},                        // no name length
        {Object::KIND_TAKE, 9, 'd', 'o'},           // name past the end
        {Object::KIND_TAKE, 4, 'd', 'o', 'o', 'r'}, // no mode
        {9, 4, 'd', 'o', 'o', 'r', 0},              // unknown kind
    };
    for (const auto& m : messages)
        store[0]->receive(1, m.data(), uint32_t(m.size()));
    // A well-formed request from a member index that no member holds.
    const uint8_t take[] = {Object::KIND_TAKE, 4, 'd', 'o', 'o', 'r', 0};
    store[0]->receive(7, take, sizeof(take));
    store[0]->receive(-1, take, sizeof(take));
    store[0]->receive(16, take, sizeof(take));
    mesh.step(6);
    EXPECT_EQ(ownerOf("door"), -1);
    EXPECT_EQ(store[0]->getPendingCount(), 0u);
    for (Answers& a : answers)
        EXPECT_TRUE(a.take().empty());
}

TEST(SharedMemoryRing, VirtualNodesAreNamedByMemberAndIndex)
{
    char name[CConsistentHash::kNameSize];
    CConsistentHash::getVirtualNodeName(3, 17, name);
    EXPECT_STREQ(name, "shm_node_no_3\n17");
    CConsistentHash ring;
    ring.init();
    EXPECT_TRUE(ring.addNode(3));
    EXPECT_FALSE(ring.addNode(3));
    EXPECT_EQ(ring.getKeyCount(), uint32_t(CConsistentHash::kVirtualNodes));
    CConsistentHash::getVirtualNodeName(3, 49, name);
    ASSERT_NE(ring.findNode(calcCrc32(name, 0xFFFFFFFF)), nullptr);
    EXPECT_EQ(ring.findNode(calcCrc32(name, 0xFFFFFFFF))->mMember, 3);
    ring.teardown();
    EXPECT_EQ(ring.getKeyCount(), 0u);
}

} // namespace
