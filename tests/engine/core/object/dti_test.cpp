#include "engine/core/object/dti.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/memory/allocator.h"
#include "engine/core/object/crc32.h"
#include "engine/core/object/object.h"

namespace {

// A small class tree of our own, registered at static initialisation.
class DtiTestBase : public KxObject {
    KX_DTI_DECLARE(DtiTestBase)
public:
    int mValue = 7;
};
KX_DTI_DEFINE(DtiTestBase, KxObject, 0, 0)

class DtiTestDerived : public DtiTestBase {
    KX_DTI_DECLARE(DtiTestDerived)
};
KX_DTI_DEFINE(DtiTestDerived, DtiTestBase, 0x03000042, 0)

// Same explicit id as DtiTestDerived, registered later.
class DtiTestTwin : public DtiTestBase {
    KX_DTI_DECLARE(DtiTestTwin)
};
KX_DTI_DEFINE(DtiTestTwin, DtiTestBase, 0x03000042, KxDTI::FLAG_HIDDEN)

class DtiTestAbc : public KxObject {
    KX_DTI_DECLARE(DtiTestAbc)
};
KX_DTI_DEFINE_RECORD(DtiTestAbc, "abc", KxObject, 0, 0, KxDTIFor<DtiTestAbc>)

class DtiTestAbstract : public KxObject {
    KX_DTI_DECLARE(DtiTestAbstract)
public:
    virtual void mustOverride() = 0;
};
KX_DTI_DEFINE_ABSTRACT(DtiTestAbstract, KxObject, 0, KxDTI::FLAG_ABSTRACT)

class DtiTestUnrelated : public KxObject {
    KX_DTI_DECLARE(DtiTestUnrelated)
};
KX_DTI_DEFINE(DtiTestUnrelated, KxObject, 0, 0)

// A class with no record of its own answers with its ancestor's.
class DtiTestUnregistered : public DtiTestDerived {};

TEST(Crc32, MatchesKnownValues)
{
    struct Case {
        const char* text;
        uint32_t start;
        uint32_t expected;
    };
    const Case cases[] = {
        {"abc", 0xFFFFFFFF, 0xCADBBE3D},
        {"", 0xFFFFFFFF, 0xFFFFFFFF},
        {"", 0x12345678, 0x12345678},
        // Bytes above 0x7F are taken unsigned.
        {"\x82\xA0", 0xFFFFFFFF, 0x6145B421},
        {"123456789", 0xFFFFFFFF, 0x340BC6D9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calcCrc32(c.text, c.start), c.expected) << c.text;
}

TEST(Dti, IdIsMaskedNameCrcUnlessGiven)
{
    EXPECT_EQ(DtiTestAbc::DTI().getID(), 0x4ADBBE3Du);
    EXPECT_EQ(DtiTestBase::DTI().getID(), calcCrc32("DtiTestBase", 0xFFFFFFFF) & 0x7FFFFFFF);
    EXPECT_EQ(DtiTestDerived::DTI().getID(), 0x03000042u);
    EXPECT_EQ(KxObject::DTI().getID(), calcCrc32("KxObject", 0xFFFFFFFF) & 0x7FFFFFFF);
}

TEST(Dti, PackedWordHoldsSizeFlagsAndCategory)
{
    const KxDTI& twin = DtiTestTwin::DTI();
    EXPECT_EQ(twin.getSize(), (sizeof(DtiTestTwin) / 4) * 4);
    EXPECT_TRUE(twin.isHidden());
    EXPECT_FALSE(twin.isAbstract());
    EXPECT_TRUE(KxObject::DTI().isAbstract());
    EXPECT_EQ(twin.getPacked() >> 31, 0u);

    // Records are never unlinked, so test records live for the whole run.
    static KxDTI record("PackedProbe", &DtiTestUnrelated::DTI(), 0x1234567 * 4, 0x7777, 3, 0x45);
    EXPECT_EQ(record.getPacked() & 0x7FFFFF, 0x1234567u & 0x7FFFFF);
    EXPECT_EQ(record.getAllocatorIndex(), 0x05u);
    EXPECT_TRUE(record.isAbstract());
    EXPECT_TRUE(record.isHidden());
}

TEST(Dti, FindByIdReturnsFirstRegistered)
{
    EXPECT_EQ(KxDTI::findById(0x03000042), &DtiTestDerived::DTI());
    EXPECT_EQ(KxDTI::findById(0x4ADBBE3D), &DtiTestAbc::DTI());
    EXPECT_EQ(KxDTI::findById(0x7FFFFFFE), nullptr);
}

TEST(Dti, BucketChainsHoldEveryRecordOnce)
{
    // Walk each bucket through findById's chain start: every record of the
    // tree must be reachable by its id.
    std::vector<const KxDTI*> stack{&KxDTI::root()};
    while (!stack.empty()) {
        const KxDTI* r = stack.back();
        stack.pop_back();
        for (const KxDTI* c = r->getChild(); c; c = c->getNext()) {
            stack.push_back(c);
            const KxDTI* found = KxDTI::findById(c->getID());
            ASSERT_NE(found, nullptr) << c->getName();
            EXPECT_EQ(found->getID() & 0xFF, c->getID() & 0xFF);
        }
    }
}

TEST(Dti, FindByNameSearchesDepthFirstFromStart)
{
    KxDTI* top = &KxObject::DTI();
    EXPECT_EQ(KxDTI::findByName("DtiTestDerived", top), &DtiTestDerived::DTI());
    EXPECT_EQ(KxDTI::findByName("DtiTestDerived", &KxDTI::root()), &DtiTestDerived::DTI());
    EXPECT_EQ(KxDTI::findByName(nullptr, top), nullptr);
    EXPECT_EQ(KxDTI::findByName("NoSuchClass", top), nullptr);
    // The start record itself matches without a search below it.
    EXPECT_EQ(KxDTI::findByName("DtiTestBase", &DtiTestBase::DTI()), &DtiTestBase::DTI());
    // A search below an unrelated start finds nothing.
    EXPECT_EQ(KxDTI::findByName("DtiTestDerived", &DtiTestUnrelated::DTI()), nullptr);
    // Case-sensitive.
    EXPECT_EQ(KxDTI::findByName("dtitestbase", top), nullptr);
}

TEST(Dti, ChildrenAreLinkedInRegistrationOrder)
{
    const KxDTI* base = &DtiTestBase::DTI();
    ASSERT_EQ(base->getChild(), &DtiTestDerived::DTI());
    EXPECT_EQ(base->getChild()->getNext(), &DtiTestTwin::DTI());
    EXPECT_EQ(DtiTestTwin::DTI().getNext(), nullptr);
    EXPECT_EQ(KxObject::DTI().getParent(), &KxDTI::root());
    EXPECT_EQ(KxDTI::root().getName(), nullptr);
    EXPECT_EQ(KxDTI::root().getID(), 0u);
}

TEST(Dti, SortChildrenOrdersByBytesAndKeepsEqualNamesStable)
{
    // Records of a private subtree, registered out of order; static because
    // records are never unlinked.
    static KxDTI parent("SortProbeParent", &DtiTestUnrelated::DTI(), 4, 0x11110001, 0, 0);
    const char* sameName = "Mid";
    static KxDTI c1("beta", &parent, 4, 0x11110002, 0, 0);
    static KxDTI c2(sameName, &parent, 4, 0x11110003, 0, 0);
    static KxDTI c3("Zeta", &parent, 4, 0x11110004, 0, 0);
    static KxDTI c4(sameName, &parent, 4, 0x11110005, 0, 0);
    static KxDTI c5("Alpha", &parent, 4, 0x11110006, 0, 0);
    static KxDTI grand2("b", &c1, 4, 0x11110007, 0, 0);
    static KxDTI grand1("a", &c1, 4, 0x11110008, 0, 0);

    KxDTI::sortChildren(&parent);

    std::vector<const KxDTI*> order;
    for (const KxDTI* c = parent.getChild(); c; c = c->getNext())
        order.push_back(c);
    const std::vector<const KxDTI*> expected{&c5, &c2, &c4, &c3, &c1};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(c1.getChild(), &grand1);
    EXPECT_EQ(grand1.getNext(), &grand2);
}

TEST(Dti, SortAllLeavesEveryChildListAscending)
{
    KxDTI::sortAll();
    std::vector<const KxDTI*> stack{&KxDTI::root()};
    while (!stack.empty()) {
        const KxDTI* r = stack.back();
        stack.pop_back();
        for (const KxDTI* c = r->getChild(); c; c = c->getNext()) {
            stack.push_back(c);
            if (c->getNext()) {
                EXPECT_LE(std::strcmp(c->getName(), c->getNext()->getName()), 0) << c->getName();
            }
        }
    }
}

TEST(Dti, CopyDenotesTheSameClass)
{
    KxDTI copy(DtiTestDerived::DTI());
    EXPECT_EQ(copy.getID(), DtiTestDerived::DTI().getID());
    EXPECT_TRUE(copy.isSameClass(&DtiTestDerived::DTI()));
    // A copy carries the base table: it creates nothing.
    EXPECT_EQ(copy.createInstance(), nullptr);

    DtiTestDerived object;
    EXPECT_TRUE(object.isKindOf(&copy));
}

TEST(Object, CastToFollowsTheClassTree)
{
    DtiTestDerived derived;
    struct Case {
        const KxDTI* target;
        bool kind;
    };
    const Case cases[] = {
        {&DtiTestDerived::DTI(), true}, {&DtiTestBase::DTI(), true},       {&KxObject::DTI(), true},
        {&DtiTestTwin::DTI(), false},   {&DtiTestUnrelated::DTI(), false}, {nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(derived.isKindOf(c.target), c.kind) << (c.target ? c.target->getName() : "null");
        EXPECT_EQ(derived.castTo(c.target), c.kind ? &derived : nullptr);
    }

    DtiTestUnregistered unregistered;
    EXPECT_EQ(unregistered.getDTI(), &DtiTestDerived::DTI());
}

TEST(Object, CreateInstanceBuildsFromTheCategoryAllocator)
{
    KxObject* object = DtiTestBase::DTI().createInstance();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 16, 0u);
    EXPECT_EQ(object->getDTI(), &DtiTestBase::DTI());
    EXPECT_EQ(static_cast<DtiTestBase*>(object)->mValue, 7);
    KxAllocator* allocator = DtiTestBase::DTI().getAllocator();
    EXPECT_GE(allocator->sizeOf(object), sizeof(DtiTestBase));
    delete object;

    // Classes that cannot be created keep the base table.
    EXPECT_EQ(DtiTestAbstract::DTI().createInstance(), nullptr);

    KxObject* bare = KxObject::DTI().createInstance();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getDTI(), &KxObject::DTI());
    delete bare;
}

TEST(Object, DeleteReturnsMemoryToTheClassAllocator)
{
    KxAllocator* allocator = DtiTestDerived::DTI().getAllocator();
    const uint32_t before = allocator->getUsedSize();
    KxObject* object = new DtiTestDerived;
    EXPECT_GT(allocator->getUsedSize(), before);
    delete object;
    EXPECT_EQ(allocator->getUsedSize(), before);
}

} // namespace
