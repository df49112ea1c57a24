#include "engine/core/io/cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/io/blowfish.h"

namespace {

struct BlockVector {
    uint64_t key;
    uint64_t plain;
    uint64_t cipher;
};

// The published Blowfish test vectors (8-byte keys, big-endian block values).
constexpr BlockVector kBlockVectors[] = {
    {0x0000000000000000, 0x0000000000000000, 0x4EF997456198DD78},
    {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x51866FD5B85ECB8A},
    {0x3000000000000000, 0x1000000000000001, 0x7D856F9A613063F2},
    {0x1111111111111111, 0x1111111111111111, 0x2466DD878B963C9D},
    {0x0123456789ABCDEF, 0x1111111111111111, 0x61F9C3802281B096},
    {0x1111111111111111, 0x0123456789ABCDEF, 0x7D0CC630AFDA1EC7},
    {0xFEDCBA9876543210, 0x0123456789ABCDEF, 0x0ACEAB0FC6A0A28D},
    {0x7CA110454A1A6E57, 0x01A1D6D039776742, 0x59C68245EB05282B},
    {0x0131D9619DC1376E, 0x5CD54CA83DEF57DA, 0xB1B8CC0B250F09A0},
    {0x07A1133E4A0B2686, 0x0248D43806F67172, 0x1730E5778BEA1DA4},
};

void keyBytes(uint64_t key, uint8_t out[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(key >> (56 - 8 * i));
}

// A unit as the cipher keeps it in memory: left half then right half, each
// little-endian.
void unitBytes(uint64_t block, uint8_t out[8])
{
    const uint32_t halves[2] = {uint32_t(block >> 32), uint32_t(block)};
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < 4; ++i)
            out[4 * h + i] = uint8_t(halves[h] >> (8 * i));
}

TEST(KxBlowfish, MatchesPublishedVectors)
{
    for (const BlockVector& v : kBlockVectors) {
        uint8_t key[8];
        keyBytes(v.key, key);
        KxBlowfish blowfish(key, sizeof(key));
        ASSERT_TRUE(blowfish.isValid());

        uint32_t left = uint32_t(v.plain >> 32), right = uint32_t(v.plain);
        blowfish.encryptBlock(left, right);
        EXPECT_EQ((uint64_t(left) << 32) | right, v.cipher) << std::hex << "key " << v.key;
        blowfish.decryptBlock(left, right);
        EXPECT_EQ((uint64_t(left) << 32) | right, v.plain) << std::hex << "key " << v.key;
    }
}

TEST(KxBlowfish, LongTextKeysMatchPublishedVectors)
{
    struct TextVector {
        const char* key;
        uint64_t plain;
        uint64_t cipher;
    };
    constexpr TextVector kVectors[] = {
        {"abcdefghijklmnopqrstuvwxyz", 0x424C4F5746495348, 0x324ED0FEF413A203},
        {"Who is John Galt?", 0xFEDCBA9876543210, 0xCC91732B8022F684},
    };
    for (const TextVector& v : kVectors) {
        KxCipher cipher;
        cipher.setKey(v.key);
        ASSERT_TRUE(cipher.schedule());
        uint32_t left = uint32_t(v.plain >> 32), right = uint32_t(v.plain);
        cipher.encryptBlock(left, right);
        EXPECT_EQ((uint64_t(left) << 32) | right, v.cipher) << v.key;
    }
}

TEST(KxCipher, EnciphersUnitsAsLittleEndianHalves)
{
    // Text keys cannot hold a zero byte: only the vectors without one.
    for (const BlockVector& v : kBlockVectors) {
        uint8_t key[9] = {};
        keyBytes(v.key, key);
        if (std::strlen(reinterpret_cast<char*>(key)) != 8)
            continue;
        KxCipher cipher;
        cipher.setKey(reinterpret_cast<char*>(key));
        ASSERT_TRUE(cipher.schedule());

        uint8_t plain[8], expected[8], out[8];
        unitBytes(v.plain, plain);
        unitBytes(v.cipher, expected);
        EXPECT_EQ(cipher.encrypt(plain, out, 8), 8u);
        EXPECT_EQ(std::memcmp(out, expected, 8), 0) << std::hex << "key " << v.key;
        cipher.decrypt(out, out, 8);
        EXPECT_EQ(std::memcmp(out, plain, 8), 0) << std::hex << "key " << v.key;
    }
}

TEST(KxBlowfish, SharesTheKeyScheduleWithTheCipher)
{
    const char key[] = "shared schedule";
    KxBlowfish blowfish(reinterpret_cast<const uint8_t*>(key), sizeof(key) - 1);
    KxCipher cipher;
    cipher.setKey(key);
    ASSERT_TRUE(cipher.schedule());

    uint32_t a = 0x01020304, b = 0x05060708;
    uint32_t c = a, d = b;
    blowfish.encryptBlock(a, b);
    cipher.encryptBlock(c, d);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

TEST(KxBlowfish, SetKeyAfterAnUnkeyedStartMatchesAKeyedStart)
{
    const uint8_t key[] = {1, 2, 3, 4, 5};
    KxBlowfish later(nullptr, 0);
    ASSERT_TRUE(later.isValid());
    later.setKey(key, sizeof(key));
    KxBlowfish keyed(key, sizeof(key));

    uint32_t a = 7, b = 9, c = 7, d = 9;
    later.encryptBlock(a, b);
    keyed.encryptBlock(c, d);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

TEST(KxCipher, PadsATailWithZeroBytes)
{
    KxCipher cipher;
    ASSERT_TRUE(cipher.schedule());
    uint8_t data[13];
    for (uint8_t i = 0; i < 13; ++i)
        data[i] = uint8_t(0xA0 + i);

    uint8_t out[16];
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(cipher.encrypt(data, out, 13), 16u);

    // The second unit is the 5 remaining bytes and 3 zeros, enciphered.
    uint8_t tail[8] = {};
    std::memcpy(tail, data + 8, 5);
    uint8_t tailOut[8];
    cipher.encrypt(tail, tailOut, 8);
    EXPECT_EQ(std::memcmp(out + 8, tailOut, 8), 0);

    uint8_t back[16];
    cipher.decrypt(out, back, 16);
    EXPECT_EQ(std::memcmp(back, data, 13), 0);
    EXPECT_EQ(back[13] | back[14] | back[15], 0);
}

TEST(KxCipher, DecryptingATailStoresOnlyItsBytes)
{
    KxCipher cipher;
    ASSERT_TRUE(cipher.schedule());
    uint8_t data[16] = {};
    std::memcpy(data, "thirteen byte", 13);
    uint8_t sealed[16];
    cipher.encrypt(data, sealed, 13);

    // Deciphering 5 bytes of a unit takes them as a zero-padded unit: the
    // result is not the original, and nothing past the 5 bytes is written.
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof(out));
    cipher.decrypt(sealed, out, 5);
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(out[i], 0xEE);
}

TEST(KxCipher, WorksInPlace)
{
    KxCipher cipher;
    ASSERT_TRUE(cipher.schedule());
    uint8_t data[24];
    for (uint8_t i = 0; i < 24; ++i)
        data[i] = i;
    uint8_t copy[24];
    std::memcpy(copy, data, sizeof(data));

    uint8_t separate[24];
    cipher.encrypt(copy, separate, 24);
    cipher.encrypt(data, data, 24);
    EXPECT_EQ(std::memcmp(data, separate, 24), 0);
    cipher.decrypt(data, data, 24);
    EXPECT_EQ(std::memcmp(data, copy, 24), 0);
}

TEST(KxCipher, KeyChangesTakeEffectAtTheNextSchedule)
{
    KxCipher cipher;
    cipher.setKey("first key");
    ASSERT_TRUE(cipher.schedule());
    const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t before[8], after[8], rescheduled[8];
    cipher.encrypt(plain, before, 8);

    cipher.setKey("second key");
    cipher.encrypt(plain, after, 8);
    EXPECT_EQ(std::memcmp(before, after, 8), 0);

    ASSERT_TRUE(cipher.schedule());
    cipher.encrypt(plain, rescheduled, 8);
    EXPECT_NE(std::memcmp(before, rescheduled, 8), 0);
}

TEST(KxCipher, EmptyKeyStillSchedules)
{
    // An empty key has no bytes to mix in; it must not divide by its length.
    KxCipher empty;
    empty.setKey("");
    ASSERT_TRUE(empty.schedule());
    KxCipher null;
    null.setKey(nullptr);
    EXPECT_EQ(null.getKeyLength(), 0u);
    ASSERT_TRUE(null.schedule());

    const uint8_t plain[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    uint8_t a[8], b[8];
    empty.encrypt(plain, a, 8);
    null.encrypt(plain, b, 8);
    EXPECT_EQ(std::memcmp(a, b, 8), 0);
    empty.decrypt(a, a, 8);
    EXPECT_EQ(std::memcmp(a, plain, 8), 0);
}

TEST(KxCipher, DefaultKeyIsTwentyCharacters)
{
    KxCipher cipher;
    EXPECT_EQ(cipher.getKeyLength(), 20u);
    EXPECT_EQ(std::strlen(cipher.getKey()), 20u);
}

// Debug builds stop at the assertion; with assertions compiled out the
// call does nothing and writes nothing.
TEST(KxCipherDeathTest, UseBeforeScheduleStopsOrDoesNothing)
{
    KxCipher cipher;
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t before[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[8] = {};
    EXPECT_DEBUG_DEATH(cipher.encrypt(data, data, 8), "before schedule");
#ifdef NDEBUG
    EXPECT_EQ(cipher.encrypt(data, out, 8), 0u);
    cipher.decrypt(data, out, 8);
    EXPECT_EQ(std::memcmp(data, before, 8), 0);
    EXPECT_EQ(std::memcmp(out, std::array<uint8_t, 8>{}.data(), 8), 0);
#else
    (void)before;
    (void)out;
#endif
}

// Input byte i of the digest fixtures.
uint8_t fixtureByte(uint32_t i)
{
    return uint8_t(i * 31 + 7);
}

// SHA-1 words from the hexadecimal text sha1sum prints.
void sha1Words(std::string_view hex, uint32_t out[5])
{
    for (int w = 0; w < 5; ++w) {
        uint32_t v = 0;
        for (int i = 0; i < 8; ++i) {
            const char c = hex[8 * w + i];
            v = v << 4 | uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        out[w] = v;
    }
}

TEST(KxCipher, DigestEqualsSha1AcrossBlockBoundaries)
{
    struct Case {
        uint32_t length;
        uint32_t blocks; // compressed blocks, padding included
        const char* sha1;
    };
    // sha1sum of the fixture bytes of each length.
    constexpr Case kCases[] = {
        {0, 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},     {55, 1, "749bbefb28edc4638b28b2b9a9e03ab9a4032b90"},
        {56, 2, "a5b6e9c29d201c774753ff8e7fb64931656f5e63"},    {63, 2, "d1a454409359fc372b4d22b3cea6488d6ba1be00"},
        {64, 2, "39a0d8b645ad85f1f976731ed112ac9455e28b78"},    {65, 2, "d0c96e18890114a14716e9686528d2e3fdba8d9e"},
        {119, 2, "562ecf8a430f8e1056e3619bae33628e9a1d0a4e"},   {120, 3, "353f6d2bf0e91aa91b74a2e0b3f297510f7d825f"},
        {1000, 16, "414475341017ec91703435a6f290324818f983e9"},
    };
    uint8_t data[1000];
    for (uint32_t i = 0; i < sizeof(data); ++i)
        data[i] = fixtureByte(i);

    for (const Case& c : kCases) {
        uint8_t out[KxCipher::kDigestSize];
        KxCipher::digest(data, c.length, out);
        uint32_t expected[5];
        sha1Words(c.sha1, expected);
        for (int w = 0; w < 5; ++w) {
            const uint32_t stored = uint32_t(out[4 * w]) | uint32_t(out[4 * w + 1]) << 8 |
                                    uint32_t(out[4 * w + 2]) << 16 | uint32_t(out[4 * w + 3]) << 24;
            EXPECT_EQ(stored, expected[w]) << "length " << c.length << " (" << c.blocks << " blocks), word " << w;
        }
    }
}

TEST(KxCipher, DigestStoresWordsLittleEndian)
{
    // sha1("abc") = a9993e36 4706816a ...: the first word's low byte first.
    uint8_t out[KxCipher::kDigestSize];
    KxCipher::digest("abc", 3, out);
    const uint8_t firstWord[4] = {0x36, 0x3E, 0x99, 0xA9};
    EXPECT_EQ(std::memcmp(out, firstWord, 4), 0);
}

// The byte API reads each block's halves big-endian: the published vectors
// as printed.
TEST(KxBlowfishBytes, MatchesPublishedVectorsInPlaceAndByCopy)
{
    for (const BlockVector& v : kBlockVectors) {
        uint8_t key[8], plain[8], expected[8];
        keyBytes(v.key, key);
        keyBytes(v.plain, plain);
        keyBytes(v.cipher, expected);
        const KxBlowfish cipher(key, 8);

        uint8_t copy[8] = {};
        EXPECT_EQ(cipher.encrypt(plain, copy, 8), 8);
        EXPECT_EQ(0, std::memcmp(copy, expected, 8)) << std::hex << v.key;

        uint8_t inPlace[8];
        std::memcpy(inPlace, plain, 8);
        EXPECT_EQ(cipher.encrypt(inPlace, inPlace, 8), 8);
        EXPECT_EQ(0, std::memcmp(inPlace, expected, 8));
        EXPECT_EQ(cipher.decrypt(inPlace, inPlace, 8), 0);
        EXPECT_EQ(0, std::memcmp(inPlace, plain, 8));

        uint8_t back[8] = {};
        EXPECT_EQ(cipher.decrypt(copy, back, 8), 0);
        EXPECT_EQ(0, std::memcmp(back, plain, 8));
    }
}

TEST(KxBlowfishBytes, PartialLastBlockIsZeroPadded)
{
    const uint8_t key[] = {'k', 'e', 'y'};
    const KxBlowfish cipher(key, sizeof(key));
    std::array<uint8_t, 16> input{};
    for (uint32_t i = 0; i < 13; ++i)
        input[i] = uint8_t(0x30 + i);
    input[13] = input[14] = input[15] = 0xAA; // beyond the data: must not leak in

    std::array<uint8_t, 16> copied{};
    copied.fill(0xEE);
    EXPECT_EQ(cipher.encrypt(input.data(), copied.data(), 13), 16);

    // The second block is the 5 remaining bytes followed by three zeros.
    std::array<uint8_t, 16> padded{};
    std::memcpy(padded.data(), input.data(), 13);
    std::array<uint8_t, 16> reference{};
    EXPECT_EQ(cipher.encrypt(padded.data(), reference.data(), 16), 16);
    EXPECT_EQ(copied, reference);

    // In place the input itself is zero-filled up to the padded length.
    std::array<uint8_t, 16> inPlace = input;
    EXPECT_EQ(cipher.encrypt(inPlace.data(), inPlace.data(), 13), 16);
    EXPECT_EQ(inPlace, reference);
    EXPECT_EQ(cipher.decrypt(inPlace.data(), inPlace.data(), 16), 0);
    EXPECT_EQ(inPlace, padded);
}

TEST(KxBlowfishBytes, RoundTripsLongTextAndRejectsRaggedDecrypt)
{
    const uint8_t key[] = "a longer key of many bytes, longer than fifty six";
    const KxBlowfish cipher(key, sizeof(key) - 1);
    std::vector<uint8_t> data(4096);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> work = data;
    EXPECT_EQ(cipher.encrypt(work.data(), work.data(), uint32_t(work.size())), 4096);
    EXPECT_NE(work, data);
    EXPECT_EQ(cipher.decrypt(work.data(), work.data(), uint32_t(work.size())), 0);
    EXPECT_EQ(work, data);

    // A reply whose length is not whole blocks is refused untouched.
    std::vector<uint8_t> out(16, 0x5A);
    EXPECT_EQ(cipher.decrypt(data.data(), out.data(), 13), -1);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0x5A));
    EXPECT_EQ(cipher.decrypt(data.data(), out.data(), 0), 0);
}

TEST(KxBlowfishBytes, PaddedLengthRoundsUpToWholeBlocks)
{
    const uint32_t cases[][2] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {13, 16}, {16, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(KxBlowfish::paddedLength(c[0]), c[1]) << c[0];
}

} // namespace
