#include "engine/network/session/net_remote_procedure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/network/session/net_bit_stream.h"
#include "engine/network/session/net_remote_procedure_system.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_system.h"

namespace {

using nNetwork::BitReader;
using nNetwork::BitWriter;

// A call sent as an object stream of its properties.
class ProcTestStreamCall : public cRemoteCall {
    KX_DTI_DECLARE(ProcTestStreamCall)

public:
    ProcTestStreamCall() { mAttribute = ATTR_QFS; }
    void registerProperties(KxPropertyList* list) override
    {
        cRemoteCall::registerProperties(list);
        list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mValue", mValue));
        list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mWords", mWords));
    }
    int32_t mValue = 0;
    uint32_t mWords[3] = {};
};

// A call sent as the difference of its plain data from a fresh one's.
class ProcTestRawCall : public cRemoteCall {
    KX_DTI_DECLARE(ProcTestRawCall)

public:
    struct Data {
        int32_t mCount = 7;
        float mScale = 1.5f;
        uint8_t mBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    };
    ProcTestRawCall() { mAttribute = ATTR_RAW; }
    RawBlock getRawBlock() override { return {reinterpret_cast<uint8_t*>(&mData), sizeof(mData)}; }
    Data mData;
};

// A call with its own body: one text of up to 15 bytes.
class ProcTestOwnCall : public cRemoteCall {
    KX_DTI_DECLARE(ProcTestOwnCall)

public:
    void writeBody(BitWriter& out) const override
    {
        out.writeU8(uint8_t(mText.size()));
        out.writeBytes(mText.data(), uint32_t(mText.size()));
    }
    bool readBody(BitReader& in) override
    {
        const uint8_t n = in.readU8();
        if (n > 15)
            return false;
        mText.resize(n);
        return in.readBytes(mText.data(), n);
    }
    std::string mText;
};

} // namespace

KX_DTI_DEFINE(ProcTestStreamCall, cRemoteCall, 0, 0)
KX_DTI_DEFINE(ProcTestRawCall, cRemoteCall, 0, 0)
KX_DTI_DEFINE(ProcTestOwnCall, cRemoteCall, 0, 0)

namespace {

std::vector<uint8_t> bytesOf(const cRemoteCall& call)
{
    uint8_t buffer[1024];
    BitWriter out(buffer, sizeof(buffer));
    EXPECT_TRUE(cRemoteCall::serialise(out, call));
    return std::vector<uint8_t>(buffer, buffer + out.getSize());
}

std::unique_ptr<cRemoteCall> read(const std::vector<uint8_t>& bytes)
{
    BitReader in(bytes.data(), uint32_t(bytes.size()));
    return std::unique_ptr<cRemoteCall>(cRemoteCall::deserialise(in));
}

TEST(RemoteCallEncodings, EachEncodingComesBackAndCopiesThroughItself)
{
    ProcTestStreamCall stream;
    stream.mValue = -42;
    stream.mWords[2] = 0xA5A5;
    ProcTestRawCall raw;
    raw.mData.mCount = 9;
    raw.mData.mBytes[7] = 0;
    ProcTestOwnCall own;
    own.mText = "hello";
    for (const cRemoteCall* call : std::initializer_list<const cRemoteCall*>{&stream, &raw, &own}) {
        for (bool copied : {false, true}) {
            std::unique_ptr<cRemoteCall> back(copied ? cRemoteCall::copy(*call) : read(bytesOf(*call)).release());
            ASSERT_NE(back, nullptr) << call->getDTI()->getName();
            ASSERT_TRUE(back->getDTI()->isSameClass(call->getDTI()));
            ASSERT_NE(back.get(), call);
        }
    }
    auto s = read(bytesOf(stream));
    EXPECT_EQ(static_cast<ProcTestStreamCall&>(*s).mValue, -42);
    EXPECT_EQ(static_cast<ProcTestStreamCall&>(*s).mWords[2], 0xA5A5u);
    auto r = read(bytesOf(raw));
    EXPECT_EQ(static_cast<ProcTestRawCall&>(*r).mData.mCount, 9);
    EXPECT_EQ(static_cast<ProcTestRawCall&>(*r).mData.mScale, 1.5f);
    EXPECT_EQ(static_cast<ProcTestRawCall&>(*r).mData.mBytes[7], 0);
    std::unique_ptr<cRemoteCall> o(cRemoteCall::copy(own));
    EXPECT_EQ(static_cast<ProcTestOwnCall&>(*o).mText, "hello");
}

TEST(RemoteCallEncodings, RawBodyIsTheDifferenceAndMustHaveItsLength)
{
    // At its defaults the body is all zero bytes, one per byte of data.
    const std::vector<uint8_t> plain = bytesOf(ProcTestRawCall());
    ASSERT_EQ(plain.size(), 4 + sizeof(ProcTestRawCall::Data));
    for (size_t i = 4; i < plain.size(); ++i)
        EXPECT_EQ(plain[i], 0) << i;
    // The answer of an asynchronous procedure has no data: the id alone.
    EXPECT_EQ(bytesOf(cRemoteProcedureAsync::MsgKXFN_Async()).size(), 4u);

    std::vector<uint8_t> longer = plain;
    longer.push_back(0);
    std::vector<uint8_t> shorter = plain;
    shorter.pop_back();
    std::vector<uint8_t> asyncWithBody = bytesOf(cRemoteProcedureAsync::MsgKXFN_Async());
    asyncWithBody.push_back(1);
    for (const auto* bytes : {&longer, &shorter, &asyncWithBody})
        EXPECT_EQ(read(*bytes), nullptr) << bytes->size();
}

TEST(RemoteCallEncodings, StreamBodyIsReadWithinTheMessageOnly)
{
    ProcTestStreamCall call;
    call.mValue = 5;
    const std::vector<uint8_t> whole = bytesOf(call);
    ASSERT_NE(read(whole), nullptr);
    // A cut stream is refused, or read whole when only bytes the reader
    // never needs are cut; the reader never looks past the message.
    size_t refused = 0;
    for (size_t cut = 4; cut < whole.size(); ++cut) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        auto back = read(part);
        if (!back) {
            ++refused;
            continue;
        }
        EXPECT_EQ(static_cast<ProcTestStreamCall&>(*back).mValue, 5) << cut;
    }
    EXPECT_GT(refused, (whole.size() - 4) / 2);
}

// A procedure whose second hook records both passes.
class RecordingProcedure : public cRemoteProcedure {
public:
    bool handleCall(const cRemoteCall& call, bool firstPass, int32_t member) override
    {
        log.push_back(std::string(call.getDTI()->getName()) + (firstPass ? " first " : " second ") +
                      std::to_string(member));
        return firstPass && takeFirst;
    }
    Handler* getHandler() override { return handler; }
    std::vector<std::string> log;
    bool takeFirst = true;
    Handler* handler = nullptr;
};

struct PassLog final : cRemoteProcedure::Handler {
    bool onRemoteCall(const cRemoteCall&, bool firstPass, int32_t) override
    {
        passes += firstPass ? "F" : "S";
        return !firstPass;
    }
    std::string passes;
};

// The network system with session 0 and the procedure system on channel 0.
struct ProcedureWorld {
    ProcedureWorld() { network.createSession(); }
    nNetwork::Session& session() { return *network.getSession(0); }
    sNetwork network;
    sRemoteProcedure procedures;
};

TEST(RemoteProcedures, CallsReachTheProcedureOfTheirNumber)
{
    ProcedureWorld world;
    EXPECT_EQ(sRemoteProcedure::get(), &world.procedures);
    for (const char* group : {"", "KX_NET_SYSTEM", "KX_NET_SHARED_MEMRY"})
        EXPECT_TRUE(world.procedures.hasGroup(group)) << group;
    auto* proc = new RecordingProcedure();
    proc->mID = 0x10203;
    ASSERT_TRUE(world.procedures.addProcedure(proc, "game"));
    EXPECT_TRUE(world.procedures.hasGroup("game"));
    RecordingProcedure twin;
    twin.mID = 0x10203;
    EXPECT_FALSE(world.procedures.addProcedure(&twin)); // number taken

    ProcTestOwnCall call;
    call.mText = "go";
    // Outside a session a message to this machine comes back from member -1.
    EXPECT_TRUE(proc->send(call, nNetwork::Session::DEST_SELF));
    EXPECT_EQ(proc->log, (std::vector<std::string>{"ProcTestOwnCall first -1", "ProcTestOwnCall second -1"}));

    // Through the handler object instead, both passes; either may take it.
    PassLog handler;
    proc->handler = &handler;
    EXPECT_TRUE(proc->receive(call, 2));
    EXPECT_EQ(handler.passes, "FS");
    proc->handler = nullptr;
    proc->takeFirst = false;
    EXPECT_FALSE(proc->receive(call, 2));

    // The list property shows the registered procedures.
    KxPropertyList list;
    world.procedures.registerProperties(&list);
    KxProperty* p = list.find("cRemoteProcedure");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getCount(), 1u);
    EXPECT_EQ(p->getData(), proc);

    // A procedure marked for killing goes with the next purge, and out of
    // the table.
    proc->mKill = true;
    world.procedures.move();
    EXPECT_EQ(world.procedures.findProcedure(0x10203), nullptr);
    EXPECT_EQ(world.procedures.getProcedureCount(), 0u);
}

TEST(RemoteProcedures, CallsForUnknownNumbersAreKeptOnlyWhenAsked)
{
    ProcedureWorld world;
    ProcTestRawCall call;
    call.mData.mCount = 77;
    auto wire = [&](uint32_t id) {
        uint8_t buffer[256];
        BitWriter out(buffer, sizeof(buffer));
        out.writeU32(id);
        EXPECT_TRUE(cRemoteCall::serialise(out, call));
        return std::vector<uint8_t>(buffer, buffer + out.getSize());
    };
    std::vector<uint8_t> bytes = wire(55);
    world.procedures.receive(3, bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(world.procedures.getKept(55), nullptr);

    world.procedures.setKeeping(true);
    world.procedures.receive(3, bytes.data(), int32_t(bytes.size()));
    world.procedures.receive(1, bytes.data(), int32_t(bytes.size()));
    const sRemoteProcedure::KeptList* kept = world.procedures.getKept(55);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->mCalls.size(), 2u);
    EXPECT_EQ(kept->mCalls[0]->mMember, 3);
    EXPECT_EQ(kept->mCalls[1]->mMember, 1);
    ASSERT_NE(kept->mCalls[0]->mpCall, nullptr);
    EXPECT_EQ(static_cast<ProcTestRawCall&>(*kept->mCalls[0]->mpCall).mData.mCount, 77);

    // Unreadable input keeps nothing: short numbers, bad calls.
    const std::vector<std::vector<uint8_t>> bad = {{0, 0}, {0, 0, 0, 56, 1, 2, 3, 4}, {}};
    for (const auto& b : bad)
        world.procedures.receive(3, b.data(), int32_t(b.size()));
    EXPECT_EQ(world.procedures.getKept(56), nullptr);

    world.procedures.clear();
    EXPECT_EQ(world.procedures.getKept(55), nullptr);
}

TEST(RemoteProcedures, ProceduresOutliveTheSystemAndLeaveItWhenDeleted)
{
    auto world = std::make_unique<ProcedureWorld>();
    auto* first = new RecordingProcedure();
    first->mID = 1;
    RecordingProcedure second;
    second.mID = 2;
    ASSERT_TRUE(world->procedures.addProcedure(first));
    ASSERT_TRUE(world->procedures.addProcedure(&second));
    delete first;
    EXPECT_EQ(world->procedures.findProcedure(1), nullptr);
    EXPECT_EQ(world->procedures.findProcedure(2), &second);
    world.reset(); // second's destructor later finds no registry
    EXPECT_EQ(sRemoteProcedure::get(), nullptr);
}

class CountingAsync : public cRemoteProcedureAsync {
public:
    bool handle(const cRemoteCall&, int32_t) override
    {
        ++others;
        return true;
    }
    Handler* getHandler() override { return nullptr; }
    int32_t others = 0;
};

TEST(RemoteProcedures, AsynchronousProcedureCompletesOnEveryMembersDistinctAnswer)
{
    ProcedureWorld world;
    nNetwork::SessionDatabase& db = *world.network.getSessionDatabase();
    db.mState = nNetwork::SessionDatabase::STATE_IN_SESSION;
    for (int32_t i = 0; i < 4; ++i) {
        KxNetSessionMemberView view;
        const uint8_t id[2] = {0x42, uint8_t(i + 1)};
        view.mId.set(KxNetUniqueId::KIND_LAN, id, sizeof(id));
        if (i == 0) {
            db.addSelf(0, view);
            continue;
        }
        db.getRoute(i).setPeer(true, view.mId, nullptr);
        db.addRemote(i, view);
    }
    ASSERT_EQ(db.getInfo().mMemberCount, 4);
    CountingAsync proc;
    const cRemoteProcedureAsync::MsgKXFN_Async answer;
    struct Step {
        int32_t member;
        bool complete;
    };
    for (const Step s : {Step{0, false}, Step{1, false}, Step{1, false}, Step{2, false}, Step{3, true}}) {
        EXPECT_TRUE(proc.receive(answer, s.member));
        EXPECT_EQ(proc.isComplete(), s.complete) << s.member;
    }
    EXPECT_EQ(proc.getAnswered(), 0b1111u);
    // Any other call goes to the class's hook, once.
    EXPECT_TRUE(proc.receive(ProcTestOwnCall(), 1));
    EXPECT_EQ(proc.others, 1);
}

} // namespace
