#include "engine/core/io/cipher.h"

#include <cstring>

#include "engine/core/io/blowfish.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/object/assert.h"

namespace {

// Exactly 20 characters.
constexpr char kDefaultKey[] = "kx-cipher-default-20";
static_assert(sizeof(kDefaultKey) == 21);

// The published SHA-1 start words and round constants, so that the digest
// can be checked against any SHA-1.
constexpr uint32_t kDigestStart[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
constexpr uint32_t kRoundConstant[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

uint32_t loadLittle(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void storeLittle(uint8_t* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

uint32_t loadBig(const uint8_t* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

void storeBig(uint8_t* b, uint32_t v)
{
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}

uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void compress(uint32_t state[5], const uint8_t* block)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = loadBig(block + 4 * t);
    for (int t = 16; t < 80; ++t)
        w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40 || t >= 60)
            f = b ^ c ^ d;
        else
            f = (b & c) | (b & d) | (c & d);
        const uint32_t temp = rotl(a, 5) + f + e + kRoundConstant[t / 20] + w[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

} // namespace

KxCipher::KxCipher() : mpKey(kDefaultKey), mKeyLength(sizeof(kDefaultKey) - 1) {}

KxCipher::~KxCipher()
{
    releaseTables();
}

void KxCipher::releaseTables()
{
    freeGlobal(mpP);
    freeGlobal(mpS);
    mpP = nullptr;
    mpS = nullptr;
}

void KxCipher::setKey(const char* text)
{
    mpKey = text ? text : "";
    mKeyLength = static_cast<uint32_t>(std::strlen(mpKey));
}

bool KxCipher::schedule()
{
    releaseTables();
    uint32_t* p = static_cast<uint32_t*>(allocGlobal(KxBlowfish::kPWords * 4));
    uint32_t* s = static_cast<uint32_t*>(allocGlobal(KxBlowfish::kSWords * 4));
    if (!p || !s) {
        freeGlobal(p);
        freeGlobal(s);
        return false;
    }
    KxBlowfish::expandKey(p, s, reinterpret_cast<const uint8_t*>(mpKey), mKeyLength);
    mpP = p;
    mpS = s;
    return true;
}

void KxCipher::encryptBlock(uint32_t& left, uint32_t& right) const
{
    KX_ASSERT(mpP, "KxCipher used before schedule");
    if (mpP)
        KxBlowfish::encipher(mpP, mpS, left, right);
}

void KxCipher::decryptBlock(uint32_t& left, uint32_t& right) const
{
    KX_ASSERT(mpP, "KxCipher used before schedule");
    if (mpP)
        KxBlowfish::decipher(mpP, mpS, left, right);
}

uint32_t KxCipher::encrypt(const void* source, void* destination, uint32_t n) const
{
    KX_ASSERT(mpP, "KxCipher used before schedule");
    // Without a key schedule (release builds) nothing is written.
    if (!mpP)
        return 0;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    // 64-bit offsets: rounding a count near 4 GiB up must not wrap to 0.
    uint64_t done = 0;
    for (; done < n; done += kBlockSize) {
        uint8_t unit[kBlockSize] = {};
        std::memcpy(unit, src + done, n - done < kBlockSize ? n - done : kBlockSize);
        uint32_t left = loadLittle(unit);
        uint32_t right = loadLittle(unit + 4);
        KxBlowfish::encipher(mpP, mpS, left, right);
        storeLittle(dst + done, left);
        storeLittle(dst + done + 4, right);
    }
    return static_cast<uint32_t>(done);
}

void KxCipher::decrypt(const void* source, void* destination, uint32_t n) const
{
    KX_ASSERT(mpP, "KxCipher used before schedule");
    if (!mpP)
        return;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    for (uint64_t done = 0; done < n; done += kBlockSize) {
        uint8_t unit[kBlockSize] = {};
        const uint32_t take = n - done < kBlockSize ? static_cast<uint32_t>(n - done) : kBlockSize;
        std::memcpy(unit, src + done, take);
        uint32_t left = loadLittle(unit);
        uint32_t right = loadLittle(unit + 4);
        KxBlowfish::decipher(mpP, mpS, left, right);
        storeLittle(unit, left);
        storeLittle(unit + 4, right);
        std::memcpy(dst + done, unit, take);
    }
}

void KxCipher::digest(const void* data, uint32_t length, uint8_t* out)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t state[5];
    std::memcpy(state, kDigestStart, sizeof(state));

    const uint32_t whole = length / 64;
    for (uint32_t i = 0; i < whole; ++i)
        compress(state, bytes + 64 * i);

    uint8_t block[64] = {};
    const uint32_t rest = length % 64;
    if (rest != 0)
        std::memcpy(block, bytes + 64 * whole, rest);
    block[rest] = 0x80;
    if (rest > 55) {
        compress(state, block);
        std::memset(block, 0, sizeof(block));
    }
    // The bit count as SHA-1 stores it: 64 bits, big-endian.
    storeBig(block + 56, length >> 29);
    storeBig(block + 60, length << 3);
    compress(state, block);

    for (int i = 0; i < 5; ++i)
        storeLittle(out + 4 * i, state[i]);
}
