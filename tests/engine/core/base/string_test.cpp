#include "engine/core/base/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/engine/core/base/test_allocator.h"

namespace {

// Strings built while it lives come from a test allocator.
class ScopedTextAllocator {
public:
    explicit ScopedTextAllocator(KxAllocator* allocator) { KxString::setAllocator(allocator); }
    ~ScopedTextAllocator() { KxString::setAllocator(nullptr); }
};

TEST(KxString, EmptyTextsGiveTheNullHandle)
{
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        KxString s(text);
        EXPECT_TRUE(s.isEmpty());
        EXPECT_EQ(s.getLength(), 0u);
        EXPECT_STREQ(s.getText(), "");
        EXPECT_EQ(s.getReferenceCount(), 0u);
    }
    KxString s("abc");
    EXPECT_FALSE(s.isEmpty());
    EXPECT_EQ(s.getLength(), 3u);
    EXPECT_STREQ(s.getText(), "abc");
    EXPECT_EQ(s.getReferenceCount(), 1u);
}

TEST(KxString, CopiesShareOneBlockUntilReleased)
{
    TestAllocator allocator;
    ScopedTextAllocator scope(&allocator);
    KxString a("shared");
    {
        KxString b(a);
        KxString c;
        c = b;
        EXPECT_EQ(b.getText(), a.getText());
        EXPECT_EQ(c.getText(), a.getText());
        EXPECT_EQ(a.getReferenceCount(), 3u);
        c = c; // self-assignment keeps the count
        EXPECT_EQ(a.getReferenceCount(), 3u);
        b.release();
        EXPECT_TRUE(b.isEmpty());
        EXPECT_EQ(a.getReferenceCount(), 2u);
    }
    EXPECT_EQ(a.getReferenceCount(), 1u);
    EXPECT_EQ(allocator.allocations, 1u);
    EXPECT_EQ(allocator.frees, 0u);
    a.release();
    EXPECT_EQ(allocator.frees, 1u);
}

TEST(KxString, MoveTakesTheBlockWithoutCounting)
{
    KxString a("moved");
    const char* text = a.getText();
    KxString b(std::move(a));
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(b.getText(), text);
    EXPECT_EQ(b.getReferenceCount(), 1u);
    KxString c("old");
    c = std::move(b);
    EXPECT_EQ(c.getText(), text);
    EXPECT_EQ(c.getReferenceCount(), 1u);
}

TEST(KxString, AssignOwnCharactersChangesNothing)
{
    TestAllocator allocator;
    ScopedTextAllocator scope(&allocator);
    KxString s("keep");
    const char* text = s.getText();
    s.assign(s.getText());
    EXPECT_EQ(s.getText(), text);
    EXPECT_EQ(allocator.allocations, 1u);
    EXPECT_EQ(allocator.frees, 0u);

    KxString empty;
    empty.assign(empty.getText());
    EXPECT_TRUE(empty.isEmpty());
}

TEST(KxString, AssignFromInsideOwnTextIsSafe)
{
    KxString s("prefix-rest");
    s.assign(s.getText() + 7);
    EXPECT_STREQ(s.getText(), "rest");
    s = "other";
    EXPECT_STREQ(s.getText(), "other");
    s = "";
    EXPECT_TRUE(s.isEmpty());
}

TEST(KxString, AssignDoesNotChangeOtherCopies)
{
    KxString a("first");
    KxString b(a);
    b.assign("second");
    EXPECT_STREQ(a.getText(), "first");
    EXPECT_STREQ(b.getText(), "second");
    EXPECT_EQ(a.getReferenceCount(), 1u);
}

TEST(KxString, AppendBuildsNewBlocks)
{
    KxString s("abc");
    KxString copy(s);
    s.append("def");
    EXPECT_STREQ(s.getText(), "abcdef");
    EXPECT_EQ(s.getLength(), 6u);
    EXPECT_STREQ(copy.getText(), "abc");
    EXPECT_EQ(copy.getReferenceCount(), 1u);

    // Its own text as argument.
    s.append(s.getText());
    EXPECT_STREQ(s.getText(), "abcdefabcdef");
    s.append(s);
    EXPECT_EQ(s.getLength(), 24u);
}

TEST(KxString, AppendEmptyLeavesStringAsItWas)
{
    KxString s("same");
    const char* text = s.getText();
    s.append("");
    s.append(static_cast<const char*>(nullptr));
    s.append(KxString());
    s.appendChar('\0');
    EXPECT_EQ(s.getText(), text);
    EXPECT_EQ(s.getReferenceCount(), 1u);
}

TEST(KxString, AppendToNullHandleSharesTheBlock)
{
    KxString tail("tail");
    KxString s;
    s.append(tail);
    EXPECT_EQ(s.getText(), tail.getText());
    EXPECT_EQ(tail.getReferenceCount(), 2u);
}

TEST(KxString, AppendCharAddsOneCharacter)
{
    KxString s;
    for (char c : std::string("json"))
        s.appendChar(c);
    EXPECT_STREQ(s.getText(), "json");
    s.appendChar('\x82');
    EXPECT_EQ(s.getLength(), 5u);
    EXPECT_EQ(static_cast<unsigned char>(s.getText()[4]), 0x82);
}

TEST(KxString, FormatWritesAndTruncatesAt1022)
{
    KxString s;
    s.format("%s-%d", "id", 42);
    EXPECT_STREQ(s.getText(), "id-42");

    const std::string longText(3000, 'x');
    s.format("%s", longText.c_str());
    EXPECT_EQ(s.getLength(), 1022u);
    EXPECT_EQ(std::string(s.getText()), longText.substr(0, 1022));

    s.format("%s", "");
    EXPECT_TRUE(s.isEmpty());
}

TEST(KxString, FormatMayReadItsOwnText)
{
    KxString s("base");
    KxString& result = s.format("%s/%s", s.getText(), s.getText());
    EXPECT_EQ(&result, &s);
    EXPECT_STREQ(s.getText(), "base/base");
}

TEST(KxString, FormatBorrowsItsBufferFromTheTemporaryCategory)
{
    TestAllocator temporary;
    ScopedCategoryAllocator scope(KxMemoryAllocator::TEMPORARY, &temporary);
    KxString s;
    s.format("%d", 7);
    EXPECT_STREQ(s.getText(), "7");
    EXPECT_EQ(temporary.allocations, 1u);
    EXPECT_EQ(temporary.frees, 1u);
}

TEST(KxString, FailedAllocationGivesTheEmptyString)
{
    TestAllocator allocator;
    KxString kept("kept");
    KxString more("more");
    ScopedTextAllocator scope(&allocator);
    allocator.failing = true;

    KxString built("text");
    EXPECT_TRUE(built.isEmpty());
    EXPECT_STREQ(built.getText(), "");

    KxString appended(kept);
    appended.append(more);
    EXPECT_TRUE(appended.isEmpty());
    EXPECT_STREQ(kept.getText(), "kept");
    EXPECT_EQ(kept.getReferenceCount(), 1u);

    KxString assigned("x");
    assigned.assign("y");
    EXPECT_TRUE(assigned.isEmpty());

    KxString formatted;
    formatted.format("%d", 5);
    EXPECT_TRUE(formatted.isEmpty());

    TestAllocator temporary;
    temporary.failing = true;
    ScopedCategoryAllocator noBuffer(KxMemoryAllocator::TEMPORARY, &temporary);
    allocator.failing = false;
    KxString noFormat("before");
    noFormat.format("%d", 5);
    EXPECT_TRUE(noFormat.isEmpty());
}

TEST(KxString, BlockGoesBackToTheAllocatorThatMadeIt)
{
    TestAllocator first;
    TestAllocator second;
    KxString::setAllocator(&first);
    KxString early("built before the switch");
    KxString::setAllocator(&second);
    KxString late("built after");
    early.release();
    late.release();
    KxString::setAllocator(nullptr);
    EXPECT_EQ(first.frees, 1u);
    EXPECT_EQ(second.allocations, 1u);
    EXPECT_EQ(second.frees, 1u);
    EXPECT_EQ(KxString::getAllocator(), &KxDefaultAllocator::instance());
}

TEST(KxString, CompareTextGivesTheSignOfTextMinusString)
{
    struct Case {
        const char* string;
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {nullptr, "", 0}, {nullptr, nullptr, 0}, {"abc", "abc", 0}, {"b", "a", -1},
        {"a", "b", 1},    {"abc", "ab", -1},     {"ab", "abc", 1},  {nullptr, "a", 1},
        {"a", "", -1},    {"\x80", "a", -1},     {"a", "\x80", 1},  {"ABC", "abc", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxString(c.string).compareText(c.text), c.expected)
            << (c.string ? c.string : "(null)") << " vs " << (c.text ? c.text : "(null)");
}

TEST(KxString, CompareGivesTheUnsignedByteDifference)
{
    EXPECT_EQ(KxString::compare(KxString("abc"), KxString("abc")), 0);
    EXPECT_EQ(KxString::compare(KxString("abc"), KxString("abe")), 'c' - 'e');
    EXPECT_EQ(KxString::compare(KxString("\xff"), KxString("a")), 0xff - 'a');
    // Shorter b: its terminator ends the walk.
    EXPECT_EQ(KxString::compare(KxString("ab"), KxString("a")), 'b');
    EXPECT_EQ(KxString::compare(KxString(), KxString("a")), 0);
}

TEST(KxString, EqualityIsSameBlockOrSameText)
{
    KxString a("text");
    KxString b("text");
    KxString c(a);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == c);
    EXPECT_FALSE(a == KxString("texts"));
    EXPECT_FALSE(a == KxString("tExt"));
    EXPECT_FALSE(a == KxString());
    EXPECT_TRUE(KxString() == KxString(""));
    EXPECT_TRUE(a == "text");
    EXPECT_TRUE(KxString() == "");
    EXPECT_FALSE(a == "tex");
}

TEST(KxString, IsLessOrdersByLengthThenBytes)
{
    struct Case {
        const char* a;
        const char* b;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, false}, {nullptr, "a", true},  {"a", nullptr, false},
        {"zz", "aaa", true},       {"aaa", "zz", false},  {"abc", "abd", true},
        {"abd", "abc", false},     {"abc", "abc", false}, {"a", "\x80", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxString::isLess(KxString(c.a), KxString(c.b)), c.expected)
            << (c.a ? c.a : "(null)") << " < " << (c.b ? c.b : "(null)");
    KxString same("same");
    EXPECT_FALSE(KxString::isLess(same, same));
}

TEST(KxStringHolder, DestroyingTheHolderReleasesItsString)
{
    KxString text("held");
    auto* holder = new KxStringHolder;
    holder->mString = text;
    EXPECT_EQ(text.getReferenceCount(), 2u);
    delete holder;
    EXPECT_EQ(text.getReferenceCount(), 1u);
}

TEST(StrcpyNext, StepsThroughAPackedList)
{
    const char packed[] = "first\0second\0\0";
    char out[16];
    const char* p = strcpyNext(out, sizeof(out), packed);
    EXPECT_STREQ(out, "first");
    p = strcpyNext(out, sizeof(out), p);
    EXPECT_STREQ(out, "second");
    p = strcpyNext(out, sizeof(out), p);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(p, packed + sizeof(packed) - 1);
}

TEST(StrcpyNext, TruncatesToTheCapacityButStepsPastTheWholeText)
{
    const char packed[] = "abcdefgh\0next";
    char out[5] = {'#', '#', '#', '#', '#'};
    const char* p = strcpyNext(out, 4, packed);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(out[4], '#');
    EXPECT_STREQ(p, "next");
    EXPECT_STREQ(strcpyNext(nullptr, 0, packed), "next");
}

TEST(FindTextNoCase, FindsTheFirstMatchIgnoringAsciiCase)
{
    struct Case {
        const char* text;
        const char* pattern;
        long expected; // offset, or -1 for none
    };
    const Case cases[] = {
        {"MODEL.TEX", ".tex", 5}, {"a.tex.tex", ".TEX", 1}, {"abc", "", -1},    {"", "a", -1},
        {"abc", "abcd", -1},      {"abd", "abc", -1},       {"xAbC", "aBc", 1}, {"\x82\xa0z", "\x82\xa0Z", 0},
        {"\xe0", "\xc0", -1},     {"aab", "ab", 1},
    };
    for (const Case& c : cases) {
        const char* found = findTextNoCase(c.text, c.pattern);
        EXPECT_EQ(found ? found - c.text : -1, c.expected) << c.text << " / " << c.pattern;
    }
    EXPECT_EQ(findTextNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(findTextNoCase("a", nullptr), nullptr);
}

} // namespace
