#include "engine/network/platform/net_unique_id.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/network/platform/net_unique_id_list.h"

namespace {

KxNetUniqueId makeId(uint8_t kind, const void* bytes, uint32_t n)
{
    KxNetUniqueId id;
    id.set(kind, bytes, n);
    return id;
}

std::string text(const KxNetUniqueId& id, uint32_t size = 64)
{
    char out[80];
    std::memset(out, '#', sizeof(out));
    id.toText(out, size);
    return out;
}

const uint8_t kUser[8] = {0x01, 0x10, 0x00, 0x01, 0x0A, 0xBC, 0xDE, 0xF0};

TEST(KxNetUniqueId, SetLaysOutKindAndBytes)
{
    const KxNetUniqueId id = makeId(15, kUser, 8);
    const uint8_t* raw = id.getRaw();
    EXPECT_EQ(raw[0], 15);
    EXPECT_EQ(raw[1] | raw[2] | raw[3], 0);
    EXPECT_EQ(0, std::memcmp(raw + 4, kUser, 8));
    EXPECT_EQ(id.getDataLength(), 64u);
    EXPECT_EQ(id.getU64(), 0x011000010ABCDEF0ull);

    uint8_t back[8] = {};
    id.get(back, 8);
    EXPECT_EQ(0, std::memcmp(back, kUser, 8));

    // Ignored inputs leave the id as it was.
    KxNetUniqueId same = id;
    uint8_t big[61] = {};
    same.set(3, nullptr, 4);
    same.set(3, kUser, 0);
    same.set(3, big, 61);
    EXPECT_TRUE(same.equals(&id));

    KxNetUniqueId empty;
    EXPECT_EQ(empty.getDataLength(), 0u);
    EXPECT_FALSE(empty.isValid());
}

TEST(KxNetUniqueId, EqualityByKind)
{
    const char name[] = "player";
    struct Case {
        const char* what;
        KxNetUniqueId a, b;
        bool equal;
    };
    uint8_t other[8];
    std::memcpy(other, kUser, 8);
    other[7] ^= 1;
    const Case cases[] = {
        {"kind 15 same bytes", makeId(15, kUser, 8), makeId(15, kUser, 8), true},
        {"kind 1 same bytes", makeId(1, kUser, 8), makeId(1, kUser, 8), true},
        {"kind 2 same bytes", makeId(2, kUser, 8), makeId(2, kUser, 8), true},
        {"kind 20 same bytes", makeId(20, kUser, 8), makeId(20, kUser, 8), true},
        {"kind 15 other bytes", makeId(15, kUser, 8), makeId(15, other, 8), false},
        {"kinds differ", makeId(15, kUser, 8), makeId(2, kUser, 8), false},
        {"kind 3 never equal", makeId(3, name, 6), makeId(3, name, 6), false},
        {"kind 21 never equal", makeId(21, name, 6), makeId(21, name, 6), false},
        {"kind 4 never equal", makeId(4, kUser, 8), makeId(4, kUser, 8), false},
        {"kind 22 invalid", makeId(22, kUser, 8), makeId(22, kUser, 8), false},
        {"kind 0 invalid", KxNetUniqueId(), KxNetUniqueId(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.equals(&c.b), c.equal) << c.what;
        EXPECT_EQ(c.b.equals(&c.a), c.equal) << c.what;
    }
    EXPECT_FALSE(cases[0].a.equals(nullptr));
}

TEST(KxNetUniqueId, KindFiveWords)
{
    struct Case {
        uint32_t a[4], b[4];
        bool equal;
    };
    const Case cases[] = {
        {{1, 2, 7, 3}, {1, 2, 7, 4}, true},  // equal non-zero w2, w3 differs
        {{1, 2, 7, 3}, {9, 9, 7, 0}, true},  // w2 decides alone
        {{1, 2, 0, 3}, {1, 2, 0, 4}, true},  // w2 zero both: (w0, w1) decide
        {{0, 0, 0, 3}, {0, 0, 0, 3}, true},  // (w0, w1) zero: w3 decides
        {{0, 0, 0, 0}, {0, 0, 0, 0}, false}, // nothing non-zero
        {{1, 2, 0, 3}, {1, 5, 0, 4}, false}, // all differ
        {{1, 2, 6, 3}, {1, 2, 7, 3}, true},  // w2 differs, w3 equal non-zero
        {{1, 2, 6, 0}, {1, 2, 7, 0}, false}, // w2 differs, w3 zero
    };
    for (const Case& c : cases) {
        const KxNetUniqueId a = makeId(5, c.a, 16);
        const KxNetUniqueId b = makeId(5, c.b, 16);
        EXPECT_EQ(a.equals(&b), c.equal) << c.a[0] << "," << c.a[1] << "," << c.a[2] << "," << c.a[3];
    }

    const uint32_t words[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    const KxNetUniqueId id = makeId(5, words, 16);
    // Stored as the big-endian 64-bit form of (w0, w1), then w2 and w3.
    const uint8_t stored[16] = {0x22, 0x22, 0x22, 0x22, 0x11, 0x11, 0x11, 0x11,
                                0x33, 0x33, 0x33, 0x33, 0x44, 0x44, 0x44, 0x44};
    EXPECT_EQ(0, std::memcmp(id.getRaw() + 4, stored, 16));
    uint32_t back[4] = {};
    id.get(back, 16);
    EXPECT_EQ(0, std::memcmp(back, words, 16));
    uint32_t untouched[4] = {};
    id.get(untouched, 8); // kind 5 gives words only for 16 bytes
    EXPECT_EQ(untouched[0], 0u);
    EXPECT_EQ(text(id), "22222222111111113333333344444444");

    // Kind 5 with another length stores no id bytes.
    const KxNetUniqueId shortWords = makeId(5, words, 8);
    EXPECT_EQ(shortWords.getKind(), 5);
    EXPECT_EQ(shortWords.getU64(), 0u);
}

TEST(KxNetUniqueId, TextForms)
{
    const KxNetUniqueId user = makeId(15, kUser, 8);
    // Both hex texts of one platform id agree.
    char printed[32];
    std::snprintf(printed, sizeof(printed), "%016" PRIX64, user.getU64());
    EXPECT_EQ(text(user), "011000010ABCDEF0");
    EXPECT_EQ(text(user), printed);
    EXPECT_EQ(text(user, 5), "0110");
    EXPECT_EQ(text(makeId(1, kUser, 8)), "011000010ABCDEF0");
    EXPECT_EQ(text(makeId(9, kUser, 8)), "011000010ABCDEF0");
    EXPECT_EQ(text(makeId(3, "abcdefghijklmnopqrstuv", 22)), "abcdefghijklmnop");
    EXPECT_EQ(text(makeId(21, "short", 5)), "short");
    EXPECT_EQ(text(makeId(20, kUser, 8)), "011000010ABCDEF0");

    char untouched[4] = {'x', 'y', 'z', 0};
    user.toText(untouched, 0);
    EXPECT_STREQ(untouched, "xyz");
    user.toText(nullptr, 8);
}

TEST(KxNetUniqueId, CopiesKeepOnlyValidKinds)
{
    const KxNetUniqueId valid = makeId(15, kUser, 8);
    const KxNetUniqueId invalid = makeId(22, kUser, 8);
    EXPECT_FALSE(invalid.isValid());

    const KxNetUniqueId copy(valid);
    EXPECT_TRUE(copy.equals(&valid));
    EXPECT_EQ(copy.getRaw(), copy.getData()); // views its own bytes
    const KxNetUniqueId fromInvalid(invalid);
    EXPECT_EQ(fromInvalid.getKind(), 0);
    EXPECT_EQ(fromInvalid.getDataLength(), 0u);

    KxNetUniqueId assigned = valid;
    assigned.assign(invalid);
    EXPECT_TRUE(assigned.equals(&valid)); // an invalid source changes nothing
}

TEST(KxNetUniqueIdList, AddsDistinctIdsUpToCapacity)
{
    static KxNetUniqueIdList list; // large: keep off the stack
    list.init();
    const KxNetUniqueId a = makeId(15, kUser, 8);
    list.add(&a);
    list.add(&a);
    list.add(nullptr);
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_TRUE(list.contains(&a));

    for (uint32_t i = 0; i < 300; ++i) {
        const KxNetUniqueId id = makeId(15, &i, 4);
        list.add(&id);
    }
    EXPECT_EQ(list.getCount(), KxNetUniqueIdList::kCapacity);

    static KxNetUniqueId out[3];
    EXPECT_EQ(list.copyOut(out, 3), 3);
    EXPECT_TRUE(out[0].equals(&a));
    list.init();
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_FALSE(list.contains(&a));
}

} // namespace
