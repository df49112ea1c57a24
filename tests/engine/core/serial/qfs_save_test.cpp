#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/qfs.h"
#include "tests/engine/core/serial/qfs_test_classes.h"
#include "tests/engine/core/serial/qfs_test_files.h"

namespace {

using namespace qfs_test;

class QfsSave : public ::testing::Test {
protected:
    void TearDown() override { freeTracked(); }
};

uint32_t u32At(const Bytes& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

size_t countOf(const Bytes& bytes, const char* text)
{
    const size_t n = std::strlen(text) + 1;
    size_t count = 0;
    for (size_t at = 0; at + n <= bytes.size(); ++at)
        count += std::memcmp(bytes.data() + at, text, n) == 0 ? 1 : 0;
    return count;
}

// The whole file of a One whose value is 0x11223344, format 1.
const Bytes kOneFile = {
    'Q',  'F',  'S',  0,    // magic
    15,   0,                // version
    1,    0,                // format number
    1,    0,    0,    0,    // objects
    0,    0,    0,    0,    // reserved
    1,    0,    0,    0,    // class definitions
    44,   0,    0,    0,    // definition block size
    4,    0,    0,    0,    // offset of definition 0
    0x78, 0x56, 0x34, 0x12, // class id
    1,    0,    0,    0,    // one property definition
    36,   0,    0,    0,    // its name's offset in the block
    6,    0,    4,    0,    // u32, no attributes, 4-byte elements
    0,    0,    0,    0,    0,   0,   0,   0,   0,   0,   0, 0,
    0,    0,    0,    0,    'm', 'V', 'a', 'l', 'u', 'e', 0, 0, // the name pool, padded to 4
    1,    0,    0,    0,                                        // tag: object 0, definition 0, body follows
    12,   0,    0,    0,                                        // body size from this word on
    1,    0,    0,    0,                                        // one element
    0x44, 0x33, 0x22, 0x11,                                     // the value
};

TEST_F(QfsSave, OnePropertyClassIsWrittenByteForByteAndReadBack)
{
    auto* one = new One;
    one->mValue = 0x11223344;
    EXPECT_EQ(saveBytes(one), kOneFile);

    const LoadResult created = loadBytes(kOneFile);
    ASSERT_NE(created.root, nullptr);
    EXPECT_EQ(created.root->getDTI(), &One::DTI());
    EXPECT_EQ(static_cast<One*>(created.root)->mValue, 0x11223344u);
    EXPECT_TRUE(created.complete);
    EXPECT_EQ(created.consumed, kOneFile.size());

    auto* given = new One;
    EXPECT_EQ(loadBytes(kOneFile, given).root, given);
    EXPECT_EQ(given->mValue, 0x11223344u);
}

TEST_F(QfsSave, AnObjectReachedTwiceIsStoredOnce)
{
    auto* root = new Node;
    auto* shared = new Node;
    shared->mValue = 7;
    root->mpFirst = shared;
    const Bytes withNull = saveBytes(root);
    root->mpSecond = shared;
    const Bytes withShared = saveBytes(root);

    // The second place holds a 4-byte reference where the null tag was.
    ASSERT_EQ(withShared.size(), withNull.size());
    const size_t at =
        size_t(std::mismatch(withShared.begin(), withShared.end(), withNull.begin()).first - withShared.begin());
    ASSERT_LT(at + 4, withShared.size());
    EXPECT_EQ(u32At(withNull, at), KxQfs::kNullTag);
    EXPECT_EQ(u32At(withShared, at), 1u << 16) << "object 1, definition 0, no body";
    EXPECT_TRUE(std::equal(withShared.begin() + long(at) + 4, withShared.end(), withNull.begin() + long(at) + 4));
    EXPECT_EQ(u32At(withShared, 8), 4u) << "two nodes and their embedded parts";

    auto* loaded = static_cast<Node*>(loadBytes(withShared).root);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->mpFirst, nullptr);
    EXPECT_EQ(loaded->mpFirst, loaded->mpSecond);
    EXPECT_EQ(static_cast<Node*>(loaded->mpFirst)->mValue, 7);
}

TEST_F(QfsSave, AReferencePropertyStoresNoBody)
{
    auto* root = new Node;
    auto* target = new Node;
    target->mValue = 5;
    root->mpWeak = target;
    const Bytes referenceOnly = saveBytes(root);
    EXPECT_EQ(u32At(referenceOnly, 8), 3u) << "the root, its part, and the target without a body";
    auto* loaded = static_cast<Node*>(loadBytes(referenceOnly).root);
    ASSERT_NE(loaded->mpWeak, nullptr);
    EXPECT_EQ(static_cast<Node*>(loaded->mpWeak)->mValue, 0) << "made at the reference, never filled";

    // The body where another place reaches the object, after the reference.
    root->mChildren[1] = target;
    loaded = static_cast<Node*>(loadBytes(saveBytes(root)).root);
    EXPECT_EQ(loaded->mpWeak, loaded->mChildren[1]);
    EXPECT_EQ(static_cast<Node*>(loaded->mpWeak)->mValue, 5);
    // And before it.
    root->mChildren[1] = nullptr;
    root->mpFirst = target;
    loaded = static_cast<Node*>(loadBytes(saveBytes(root)).root);
    EXPECT_EQ(loaded->mpWeak, loaded->mpFirst);
    EXPECT_EQ(static_cast<Node*>(loaded->mpWeak)->mValue, 5);
}

TEST_F(QfsSave, AClassWithoutStoredPropertiesHasAnEmptyDefinition)
{
    auto* empty = new Empty;
    const Bytes bytes = saveBytes(empty);
    ASSERT_EQ(bytes.size(), 24u + 12 + 8);
    EXPECT_EQ(u32At(bytes, 20), 12u) << "offset, class id and a count of 0";
    EXPECT_EQ(u32At(bytes, 32), 0u);
    EXPECT_EQ(u32At(bytes, 36), 1u);
    EXPECT_EQ(u32At(bytes, 40), 4u) << "the body is its size word";
    empty->mCache = 3;
    EXPECT_EQ(loadBytes(bytes, empty).root, empty);
    EXPECT_EQ(empty->mCache, 3);
}

TEST_F(QfsSave, NamesArePooledOncePerFile)
{
    auto* root = new Node;
    root->mpFirst = new One;
    root->mpSecond = new Modes;
    root->mChildren[0] = new Evolving;
    const Bytes bytes = saveBytes(root);
    EXPECT_EQ(countOf(bytes, "mValue"), 1u) << "Node's s32 and One's u32 share the name";
    EXPECT_EQ(countOf(bytes, "mName"), 1u);
    EXPECT_EQ(u32At(bytes, 8), 5u) << "four objects and the root's embedded part";
}

TEST_F(QfsSave, ARootSavedUnderItsBaseClassCarriesTheBaseId)
{
    auto* root = new Derived;
    root->mValue = 3;
    root->mExtra = 1.5f;
    auto* child = new Node;
    child->mValue = 4;
    root->mpFirst = child;
    const Bytes bytes = saveBytes(root, 1, KxQfs::Mode::SCENE, &Node::DTI());
    ASSERT_FALSE(bytes.empty());
    const uint32_t block = KxQfs::kHeaderSize;
    EXPECT_EQ(u32At(bytes, block + u32At(bytes, block)), Node::DTI().getID());

    auto* derived = new Derived;
    ASSERT_EQ(loadBytes(bytes, derived).root, derived);
    EXPECT_EQ(derived->mValue, 3);
    EXPECT_EQ(derived->mExtra, 1.5f);
    // The child, a plain Node, was stored under a definition of its own.
    ASSERT_NE(derived->mpFirst, nullptr);
    EXPECT_EQ(derived->mpFirst->getDTI(), &Node::DTI());
    EXPECT_EQ(static_cast<Node*>(derived->mpFirst)->mValue, 4);

    auto* created = loadBytes(bytes).root;
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getDTI(), &Node::DTI());
    EXPECT_EQ(static_cast<Node*>(created)->mValue, 3);

    EXPECT_EQ(loadBytes(bytes, new One).root, nullptr) << "not of the stored class";
}

TEST_F(QfsSave, TheModeChoosesTheStoredProperties)
{
    struct Case {
        KxQfs::Mode mode;
        bool plain, config, scene, sceneOnly;
    };
    const Case cases[] = {
        {KxQfs::Mode::SCENE, true, false, true, true},
        {KxQfs::Mode::CONFIG, false, true, true, false},
        {KxQfs::Mode::ALL, true, true, true, true},
    };
    for (const Case& c : cases) {
        auto* modes = new Modes;
        const Bytes bytes = saveBytes(modes, 1, c.mode);
        EXPECT_EQ(countOf(bytes, "mPlain") == 1, c.plain) << uint32_t(c.mode);
        EXPECT_EQ(countOf(bytes, "mConfig") == 1, c.config) << uint32_t(c.mode);
        EXPECT_EQ(countOf(bytes, "mScene") == 1, c.scene) << uint32_t(c.mode);
        EXPECT_EQ(countOf(bytes, "mSceneOnly") == 1, c.sceneOnly) << uint32_t(c.mode);
    }
}

TEST_F(QfsSave, NestingBeyondTheWritersFramesFailsTheSave)
{
    // Each node's embedded part is one level below the node: a chain of 62
    // nodes nests 63 bodies.
    const uint32_t nodes = KxQfs::kMaxBodyDepth - 1;
    auto* root = new Node;
    Node* last = root;
    for (uint32_t depth = 1; depth < nodes; ++depth) {
        auto* next = new Node;
        next->mValue = int32_t(depth);
        last->mpFirst = next;
        last = next;
    }
    last->mPart.mA = 99;
    const Bytes deepest = saveBytes(root);
    ASSERT_FALSE(deepest.empty());
    const Node* loaded = static_cast<Node*>(loadBytes(deepest).root);
    for (uint32_t depth = 1; depth < nodes; ++depth)
        loaded = static_cast<const Node*>(loaded->mpFirst);
    EXPECT_EQ(loaded->mValue, int32_t(nodes - 1));
    EXPECT_EQ(loaded->mPart.mA, 99);

    last->mpFirst = new Node;
    EXPECT_TRUE(saveBytes(root).empty()) << "64 levels";
}

TEST_F(QfsSave, TheFormatsLimitsFailTheSave)
{
    // Definitions: the bag's own and one per named object.
    auto* bag = new Bag;
    for (uint32_t i = 0; i + 1 < KxQfs::kMaxDefinitions; ++i) {
        auto* named = new Named;
        std::snprintf(named->mName, sizeof(named->mName), "m%u", i);
        bag->mItems.push_back(named);
    }
    EXPECT_FALSE(saveBytes(bag).empty()) << "4096 definitions";
    bag->mItems.push_back(new Named);
    EXPECT_TRUE(saveBytes(bag).empty()) << "4097 definitions";
    freeTracked();

    // Names: about 1 MiB of them.
    bag = new Bag;
    for (uint32_t i = 0; i < 900; ++i) {
        auto* named = new Named;
        std::snprintf(named->mName, sizeof(named->mName), "%u%01150u", i, 0u);
        bag->mItems.push_back(named);
    }
    EXPECT_FALSE(saveBytes(bag).empty()) << "900 names of 1154 bytes";
    for (uint32_t i = 900; i < 910; ++i) {
        auto* named = new Named;
        std::snprintf(named->mName, sizeof(named->mName), "%u%01150u", i, 0u);
        bag->mItems.push_back(named);
    }
    EXPECT_TRUE(saveBytes(bag).empty()) << "910 names of 1154 bytes";
    freeTracked();

    // Objects: the 16-bit object number.
    bag = new Bag;
    for (uint32_t i = 0; i + 1 < KxQfs::kMaxObjects; ++i)
        bag->mItems.push_back(new Empty);
    const Bytes most = saveBytes(bag);
    ASSERT_FALSE(most.empty()) << "65536 objects";
    EXPECT_EQ(u32At(most, 8), KxQfs::kMaxObjects);
    bag->mItems.push_back(new Empty);
    EXPECT_TRUE(saveBytes(bag).empty()) << "65537 objects";
}

TEST_F(QfsSave, AStreamThatRefusesBytesFailsTheSave)
{
    auto* root = new Node;
    root->mName = "a name long enough to need some room";
    const Bytes full = saveBytes(root);
    ASSERT_FALSE(full.empty());
    KxQfs qfs(0x10000);
    for (uint32_t size : {1u, 10u, 24u, uint32_t(full.size()) - 1}) {
        Bytes block(size);
        KxMemoryStream small(block.data(), size, KxMemoryStream::FLAG_WRITE);
        EXPECT_FALSE(qfs.save(&small, 1, root, KxQfs::Mode::SCENE)) << size;
    }
    Bytes exact(full.size());
    KxMemoryStream fits(exact.data(), uint32_t(exact.size()), KxMemoryStream::FLAG_WRITE);
    EXPECT_TRUE(qfs.save(&fits, 1, root, KxQfs::Mode::SCENE));
    EXPECT_EQ(exact, full);

    Bytes untouched(64, 0xCC);
    KxMemoryStream readOnly(untouched.data(), 64, KxMemoryStream::FLAG_READ);
    EXPECT_FALSE(qfs.save(&readOnly, 1, root, KxQfs::Mode::SCENE));
    EXPECT_EQ(untouched, Bytes(64, 0xCC));
}

TEST_F(QfsSave, ABodyLargerThanTheBufferGetsItsSizeThroughASeek)
{
    auto* root = new Node;
    const std::string longName(300, 'n');
    root->mName = longName.c_str();
    auto* big = new Node;
    big->mName = std::string(6000, 'b').c_str();
    big->mValue = 11;
    root->mpFirst = big;
    root->mpSecond = new Node;
    static_cast<Node*>(root->mpSecond)->mValue = 12;
    auto* loaded = static_cast<Node*>(loadBytes(saveBytes(root)).root);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::string(loaded->mName.getText()), longName);
    EXPECT_EQ(std::string(static_cast<Node*>(loaded->mpFirst)->mName.getText()).size(), KxQfs::kMaxText)
        << "texts are cut on reading";
    EXPECT_EQ(static_cast<Node*>(loaded->mpFirst)->mValue, 11);
    EXPECT_EQ(static_cast<Node*>(loaded->mpSecond)->mValue, 12);
}

} // namespace
