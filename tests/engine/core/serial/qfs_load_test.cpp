#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/stream_reader.h"
#include "tests/engine/core/serial/qfs_test_classes.h"
#include "tests/engine/core/serial/qfs_test_files.h"

namespace {

using namespace qfs_test;

class QfsLoad : public ::testing::Test {
protected:
    void TearDown() override
    {
        Evolving::sLayout = 0;
        freeTracked();
    }
};

Evolving* savedEvolving(Bytes& out)
{
    auto* e = new Evolving;
    e->mKeep = 10;
    e->mLost16 = 0xBEEF;
    e->mLost32 = 0xBEEF;
    e->mTail = "tail";
    out = saveBytes(e);
    return e;
}

TEST_F(QfsLoad, MembersThatChangedSinceTheSaveAreSkipped)
{
    struct Case {
        int savedLayout;
        int loadedLayout;
        const char* what;
    };
    const Case cases[] = {
        {0, 1, "a lost property"},
        {0, 2, "a type code changed from u16 to u32"},
        {0, 3, "a gained property"},
        {3, 0, "a property the live class lost, in the middle"},
    };
    for (const Case& c : cases) {
        Evolving::sLayout = c.savedLayout;
        Bytes bytes;
        savedEvolving(bytes);
        Evolving::sLayout = c.loadedLayout;
        auto* target = new Evolving;
        target->mLost32 = 7;
        target->mGained = 8;
        const LoadResult loaded = loadBytes(bytes, target);
        ASSERT_EQ(loaded.root, target) << c.what;
        EXPECT_EQ(target->mKeep, 10) << c.what;
        EXPECT_STREQ(target->mTail.getText(), "tail") << c.what << ": read past the skipped values";
        EXPECT_EQ(target->mLost32, 7u) << c.what;
        EXPECT_EQ(target->mGained, 8) << c.what;
        EXPECT_TRUE(loaded.complete) << c.what;
        EXPECT_EQ(loaded.consumed, bytes.size()) << c.what;
    }
}

TEST_F(QfsLoad, AnObjectWhoseClassCreatesNoneIsSkippedWithItsBody)
{
    auto* root = new Node;
    auto* lost = new Uncreatable;
    lost->mValue = 5;
    root->mpFirst = lost;
    auto* kept = new Node;
    kept->mValue = 6;
    root->mpSecond = kept;
    root->mValue = 4;
    const Bytes bytes = saveBytes(root);

    auto* loaded = static_cast<Node*>(loadBytes(bytes).root);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mpFirst, nullptr);
    ASSERT_NE(loaded->mpSecond, nullptr);
    EXPECT_EQ(static_cast<Node*>(loaded->mpSecond)->mValue, 6);
    EXPECT_EQ(loaded->mValue, 4);

    // A place that holds an object of another class keeps it out as well.
    auto* given = new Node;
    auto* wrong = new One;
    given->mpFirst = wrong;
    ASSERT_EQ(loadBytes(bytes, given).root, given);
    EXPECT_EQ(given->mpFirst, nullptr);
    EXPECT_EQ(wrong->mValue, 0u);
    EXPECT_EQ(static_cast<Node*>(given->mpSecond)->mValue, 6);
}

TEST_F(QfsLoad, AWrongHeaderConsumesExactly24Bytes)
{
    auto* one = new One;
    one->mValue = 1;
    const Bytes good = saveBytes(one, 5);
    struct Case {
        size_t at;
        uint8_t value;
        uint32_t format;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, 5, "magic"},
        {3, 1, 5, "magic's zero byte"},
        {4, 14, 5, "version"},
        {0, 'Q', 6, "format number"},
        {0, 'Q', 5 + 0x10000, "format compared as 16 bits"},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        bytes[c.at] = c.value;
        const LoadResult result = loadBytes(bytes, nullptr, c.format);
        if (c.format == 5 + 0x10000) {
            EXPECT_NE(result.root, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(result.root, nullptr) << c.what;
        EXPECT_EQ(result.consumed, KxQfs::kHeaderSize) << c.what;
    }
}

TEST_F(QfsLoad, AnUnknownClassIdFailsBeforeAnyObjectIsTouched)
{
    FileBuilder file;
    file.begin({{One::kId, {{"mValue", KxProperty::TYPE_U32, 4}}}, {0x7EADBEEF, {}}}, 1);
    file.u32(FileBuilder::tag(0, 0, true));
    file.beginBody();
    file.u32(1);
    file.u32(99);
    file.endBody();
    auto* one = new One;
    one->mValue = 3;
    EXPECT_EQ(loadBytes(file.data(), one).root, nullptr);
    EXPECT_EQ(one->mValue, 3u);
}

TEST_F(QfsLoad, AReferenceBeforeItsBodyMakesTheObjectThere)
{
    auto* root = new Node;
    auto* target = new Node;
    target->mValue = 21;
    root->mpWeak = target;       // written first, as a reference
    root->mChildren[2] = target; // the body, later
    root->mpFirst = new Empty;
    auto* loaded = static_cast<Node*>(loadBytes(saveBytes(root)).root);
    ASSERT_NE(loaded->mpWeak, nullptr);
    EXPECT_EQ(loaded->mpWeak, loaded->mChildren[2]);
    EXPECT_EQ(static_cast<Node*>(loaded->mpWeak)->mValue, 21);
    EXPECT_EQ(loaded->mpFirst->getDTI(), &Empty::DTI());
    EXPECT_EQ(loaded->mpSecond, nullptr);
}

TEST_F(QfsLoad, ElementsBeyondAFixedMemberAreReadPast)
{
    FileBuilder file;
    file.begin({{All::DTI().getID(),
                 {{"mArray", KxProperty::TYPE_S32, 4},
                  {"mTexts", KxProperty::TYPE_STRING, 4},
                  {"mParts", KxProperty::TYPE_CLASS, 4},
                  {"mS32", KxProperty::TYPE_S32, 4}}},
                {Part::DTI().getID(), {{"mA", KxProperty::TYPE_S32, 4}}}},
               4);
    file.u32(FileBuilder::tag(0, 0, true));
    file.beginBody();
    file.u32(6);
    for (uint32_t i = 0; i < 6; ++i)
        file.u32(100 + i);
    file.u32(3);
    for (const char* t : {"a", "b", "c"})
        file.text(t);
    file.u32(3);
    for (uint32_t i = 0; i < 3; ++i) {
        file.u32(FileBuilder::tag(1 + i, 1, true));
        file.beginBody();
        file.u32(1);
        file.u32(50 + i);
        file.endBody();
    }
    file.u32(1);
    file.u32(77);
    file.endBody();

    auto* all = new All;
    const LoadResult loaded = loadBytes(file.data(), all);
    ASSERT_EQ(loaded.root, all);
    EXPECT_EQ(all->mArray[3], 103);
    EXPECT_STREQ(all->mTexts[1].getText(), "b");
    EXPECT_EQ(all->mParts[1].mA, 51);
    EXPECT_EQ(all->mS32, 77) << "the surplus elements were consumed";
    EXPECT_TRUE(loaded.complete);
}

TEST_F(QfsLoad, ACustomValueWithMoreTextsThanItTakesIsConsumed)
{
    auto* probe = new All;
    KxPropertyList list;
    probe->registerProperties(&list);
    const uint32_t resourceCode = list.find("mpResource")->mType;
    ASSERT_GE(resourceCode, uint32_t(KxProperty::TYPE_CUSTOM));

    FileBuilder file;
    file.begin({{All::DTI().getID(), {{"mpResource", resourceCode, 4}, {"mS32", KxProperty::TYPE_S32, 4}}}}, 1);
    file.u32(FileBuilder::tag(0, 0, true));
    file.beginBody();
    file.u32(1);
    file.u8(6);
    for (const char* t : {"rModel", "mod/a", "x", "y", "z", "w"})
        file.text(t);
    file.u32(1);
    file.u32(-5);
    file.endBody();
    const LoadResult loaded = loadBytes(file.data(), probe);
    ASSERT_EQ(loaded.root, probe);
    EXPECT_EQ(probe->mpResource, test_resource::lookUp("rModel", "mod/a"));
    EXPECT_EQ(probe->mS32, -5);
}

TEST_F(QfsLoad, APropertyValueWithoutOwnerStillConsumesItsTypeAndName)
{
    auto* root = new All;
    auto* outside = new Node;
    KxPropertyList list;
    outside->registerProperties(&list);
    root->mProperty = *list.find("mValue");
    root->mTime = 1234;
    const Bytes bytes = saveBytes(root);
    auto* loaded = new All;
    ASSERT_EQ(loadBytes(bytes, loaded).root, loaded);
    EXPECT_EQ(loaded->mProperty.mpOwner, nullptr) << "the owner is not in the file";
    EXPECT_EQ(loaded->mTime, 1234) << "read on behind it";
}

// Files that break their own bounds: each load fails cleanly, and a root the
// load created is not left behind.
TEST_F(QfsLoad, CorruptFilesFailTheLoad)
{
    auto oneClass = [](FileBuilder& f, uint32_t objects) {
        f.begin(
            {{Node::DTI().getID(), {{"mValue", KxProperty::TYPE_S32, 4}, {"mpFirst", KxProperty::TYPE_CLASSREF, 4}}}},
            objects);
    };
    struct Case {
        const char* what;
        Bytes bytes;
        // Objects made inside the root, which a Node does not own.
        size_t survivors = 0;
    };
    std::vector<Case> cases;
    {
        FileBuilder f;
        oneClass(f, 1);
        f.u32(FileBuilder::tag(0, 1, true));
        cases.push_back({"a definition index beyond the definitions", f.data()});
    }
    {
        FileBuilder f;
        oneClass(f, 1);
        f.u32(FileBuilder::tag(1, 0, true));
        cases.push_back({"an object number beyond the header's count", f.data()});
    }
    {
        FileBuilder f;
        oneClass(f, 2);
        f.u32(FileBuilder::tag(0, 0, true));
        f.beginBody();
        f.u32(1);
        f.u32(1);
        f.u32(1);
        f.u32(FileBuilder::tag(5, 0, false));
        f.endBody();
        cases.push_back({"a nested reference beyond the count", f.data()});
    }
    {
        FileBuilder f;
        oneClass(f, 100);
        // 64 nested bodies, each in mpFirst of the one before.
        for (uint32_t depth = 0; depth < 64; ++depth) {
            f.u32(FileBuilder::tag(depth, 0, true));
            f.beginBody();
            f.u32(1);
            f.u32(depth);
            f.u32(1);
        }
        f.u32(KxQfs::kNullTag);
        for (uint32_t depth = 0; depth < 64; ++depth)
            f.endBody();
        cases.push_back({"nesting deeper than the writer can make", f.data(), 63});
    }
    {
        FileBuilder f;
        f.begin({{Node::DTI().getID(), {{"mpFirst", KxProperty::TYPE_CLASSREF, 4}}}, {Uncreatable::DTI().getID(), {}}},
                2);
        f.u32(FileBuilder::tag(0, 0, true));
        f.beginBody();
        f.u32(1);
        f.u32(FileBuilder::tag(1, 1, true));
        f.u32(2); // a body to skip, shorter than its own size word
        f.endBody();
        cases.push_back({"a skipped body smaller than its size word", f.data()});
    }
    FileBuilder valid;
    oneClass(valid, 1);
    valid.u32(FileBuilder::tag(0, 0, true));
    valid.beginBody();
    valid.u32(1);
    valid.u32(5);
    valid.u32(1);
    valid.u32(KxQfs::kNullTag);
    valid.endBody();
    const Bytes good = valid.data();
    const size_t block = KxQfs::kHeaderSize;
    auto patched = [&](size_t at, uint32_t value) {
        Bytes b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    cases.push_back({"a definition offset past the block", patched(block, 1000)});
    cases.push_back({"a definition offset inside the offset table", patched(block, 0)});
    cases.push_back({"a property count past the block", patched(block + 8, 3)});
    cases.push_back({"a name offset past the block", patched(block + 12, 5000)});
    Bytes unterminated = patched(block + 12, 75);
    unterminated[block + 75] = 'x'; // the pool's last padding byte
    cases.push_back({"a name without its end inside the block", unterminated});
    cases.push_back({"a block size too small for its definitions", patched(20, 8)});
    cases.push_back({"a definition count the block cannot hold", patched(16, 0x40000000)});
    cases.push_back({"a block larger than the file", patched(20, 0x7FFFFFFF)});

    ASSERT_NE(loadBytes(good).root, nullptr) << "the unpatched file is sound";
    freeTracked();
    for (const Case& c : cases) {
        const LoadResult loaded = loadBytes(c.bytes);
        EXPECT_EQ(loaded.root, nullptr) << c.what;
        EXPECT_FALSE(loaded.complete) << c.what;
        EXPECT_EQ(Tracked::live().size(), c.survivors) << c.what << ": the created root is deleted";
        freeTracked();
    }
}

TEST_F(QfsLoad, ATruncatedFileGivesAPartialRootAndSaysSo)
{
    auto* root = new Node;
    root->mValue = 9;
    root->mName = "name";
    auto* child = new Node;
    child->mValue = 8;
    root->mpFirst = child;
    const Bytes bytes = saveBytes(root);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const Bytes part(bytes.begin(), bytes.begin() + long(cut));
        const LoadResult loaded = loadBytes(part);
        EXPECT_FALSE(loaded.complete) << cut;
        freeTracked();
    }
    const LoadResult whole = loadBytes(bytes);
    EXPECT_TRUE(whole.complete);
    // Cut inside the root's last property: the root comes back partly read.
    const LoadResult partial = loadBytes(Bytes(bytes.begin(), bytes.end() - 1));
    ASSERT_NE(partial.root, nullptr);
    EXPECT_EQ(static_cast<Node*>(partial.root)->mValue, 9);
    EXPECT_FALSE(partial.complete);
}

TEST_F(QfsLoad, TheStreamContinuesBehindTheFile)
{
    auto* one = new One;
    one->mValue = 42;
    Bytes bytes = saveBytes(one);
    const size_t fileSize = bytes.size();
    bytes.insert(bytes.begin(), {0xAA, 0xBB, 0xCC, 0xDD});
    bytes.insert(bytes.end(), {0x11, 0x22, 0x33, 0x44});
    ByteStream input(bytes);

    // An outer reader hands the stream over to the load, then goes on.
    KxStreamReader outer(input.stream(), 4096);
    EXPECT_EQ(outer.readU32(), 0xDDCCBBAAu);
    outer.sync();
    KxQfs qfs(0x10000);
    auto* loaded = static_cast<One*>(qfs.load(input.stream(), 1, nullptr));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mValue, 42u);
    EXPECT_EQ(input.stream()->tell(), 4 + fileSize);
    EXPECT_EQ(outer.readU32(), 0x44332211u);
}

// A file decides what data is held, never which classes exist: a class no
// loader creates, or an object of another class than the member holds,
// fails the load, into a created root and into a given one, and leaves no
// object behind.
TEST_F(QfsLoad, FilesCannotCreateForbiddenClassesOrFillAMemberWithAnotherClass)
{
    using Def = FileBuilder::ClassDef;
    struct Case {
        const char* what;
        const KxDTI* named;
        bool loads;
    };
    const Case cases[] = {
        {"a class the member holds", &One::DTI(), true},
        {"an abstract class", &Abstract::DTI(), false},
        {"a class never loaded", &Service::DTI(), false},
        {"a class below one never loaded", &SubService::DTI(), false},
        {"a class the member does not hold", &Part::DTI(), false},
    };
    for (const Case& c : cases) {
        for (bool given : {false, true}) {
            // A Node whose mpFirst (a Tracked pointer) names the class.
            FileBuilder file;
            file.begin(
                {Def{Node::DTI().getID(), {{"mpFirst", KxProperty::TYPE_CLASSREF, 4}}}, Def{c.named->getID(), {}}}, 2);
            file.u32(FileBuilder::tag(0, 0, true));
            file.beginBody();
            file.u32(1);
            file.u32(FileBuilder::tag(1, 1, true));
            file.beginBody();
            file.endBody();
            file.endBody();
            Node* root = given ? new Node : nullptr;
            const size_t before = Tracked::live().size();
            const LoadResult loaded = loadBytes(file.data(), root);
            EXPECT_EQ(loaded.root != nullptr, c.loads) << c.what << (given ? " given root" : "");
            if (!c.loads) {
                EXPECT_EQ(Tracked::live().size(), before) << c.what << ": nothing created is left";
                if (root) {
                    EXPECT_EQ(root->mpFirst, nullptr) << c.what;
                }
            } else {
                auto* node = static_cast<Node*>(loaded.root);
                ASSERT_NE(node->mpFirst, nullptr);
                EXPECT_EQ(node->mpFirst->getDTI(), c.named);
            }
            freeTracked();
        }
    }
    // An object the file made earlier in an embedded member, named again
    // for a member that does not hold its class.
    FileBuilder file;
    file.begin(
        {Def{Node::DTI().getID(), {{"mPart", KxProperty::TYPE_CLASS, 4}, {"mpFirst", KxProperty::TYPE_CLASSREF, 4}}},
         Def{Part::DTI().getID(), {}}},
        2);
    file.u32(FileBuilder::tag(0, 0, true));
    file.beginBody();
    file.u32(1);
    file.u32(FileBuilder::tag(1, 1, true));
    file.beginBody();
    file.endBody();
    file.u32(1);
    file.u32(FileBuilder::tag(1, 1, false));
    file.endBody();
    auto* root = new Node;
    EXPECT_EQ(loadBytes(file.data(), root).root, nullptr);
    EXPECT_EQ(root->mpFirst, nullptr);
}

TEST_F(QfsLoad, SingleOwnerLoadsRefuseAnObjectReachedTwice)
{
    struct Case {
        const char* name;
        bool shareChild;
        bool nameRoot;
        bool refused;
    };
    const Case cases[] = {{"a tree", false, false, false},
                          {"one child in two members", true, false, true},
                          {"the root as its own child", false, true, true}};
    for (const Case& c : cases) {
        auto* source = new Node;
        auto* child = new Node;
        source->mpFirst = c.nameRoot ? static_cast<Tracked*>(source) : child;
        source->mpSecond = c.shareChild ? child : new Node;
        const Bytes bytes = saveBytes(source);
        freeTracked();

        EXPECT_NE(loadBytes(bytes).root, nullptr) << c.name << ": plain loads keep shared objects";
        freeTracked();
        ByteStream input(bytes);
        KxQfs qfs(0x10000);
        qfs.setSingleOwner(true);
        KxObject* root = qfs.load(input.stream(), 1, nullptr);
        EXPECT_EQ(root == nullptr, c.refused) << c.name;
        freeTracked();
    }
}

} // namespace
