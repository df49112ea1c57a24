#include "engine/network/platform/net_message_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/network/platform/net_buffer.h"
#include "engine/network/platform/net_datagram_queue.h"
#include "engine/network/platform/net_lan_messages.h"
#include "engine/network/platform/net_lobby_messages.h"

namespace {

// The layout tables as published, written independently of the engine's
// tables: sizes, then the field codes in order.
struct PublishedLayout {
    uint16_t size;
    bool variable;
    std::vector<uint16_t> codes;
};

const std::vector<PublishedLayout> kLanPublished = {
    {30, false, {7, 8, 9, 12, 13, 34}},
    {184, false, {20, 7, 26, 27, 28, 29, 30, 31, 32, 21, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
    {128, false, {9, 14, 11, 10, 12, 13, 5, 6}},
    {136, false, {33, 15, 16, 14, 24, 25, 23, 21, 20, 22}},
    {124, false, {18, 15, 16, 14, 11, 10, 12}},
    {80, false, {15, 16, 10}},
    {23, false, {17, 26}},
    {8, false, {}},
    {9, false, {1}},
    {24, false, {7, 12, 13}},
    {288, false, {7, 26, 3, 4}},
    {9, false, {19}},
};

const std::vector<PublishedLayout> kLobbyPublished = {
    {86, false, {7, 10, 8, 3, 4}},
    {94, true, {27, 11, 12, 10, 18, 19, 17, 16, 29}},
    {82, false, {14, 11, 12, 10, 8}},
    {80, false, {11, 12, 8}},
    {27, false, {13, 20}},
    {8, false, {}},
    {9, false, {1}},
    {9, false, {15}},
    {16, true, {28, 29}},
};

uint16_t publishedHash(uint16_t kind, const std::vector<uint16_t>& codes)
{
    uint32_t h = kind;
    for (uint16_t c : codes)
        h = (h * 37 + c) % 65536;
    return uint16_t(h);
}

void expectMatchesPublished(const KxNetMessageLayouts& layouts, const std::vector<PublishedLayout>& published)
{
    ASSERT_EQ(layouts.getKindCount(), published.size());
    uint32_t signature = 0;
    for (uint16_t kind = 1; kind <= published.size(); ++kind) {
        const PublishedLayout& p = published[kind - 1];
        const KxNetMessageLayouts::Descriptor* d = layouts.find(kind);
        ASSERT_NE(d, nullptr);
        const uint16_t hash = publishedHash(kind, p.codes);
        EXPECT_EQ(d->mKind, kind);
        EXPECT_EQ(d->mSize, p.size) << "kind " << kind;
        EXPECT_EQ(d->mVariable, p.variable ? 1 : 0) << "kind " << kind;
        EXPECT_EQ(d->mHash, hash) << "kind " << kind;
        signature = signature * 1369u + uint32_t(hash >> 8) * 37u + (hash & 0xFF);
    }
    EXPECT_EQ(layouts.getSignature(), signature);
    EXPECT_EQ(layouts.find(0), nullptr);
    EXPECT_EQ(layouts.find(uint16_t(published.size() + 1)), nullptr);
}

TEST(KxNetMessageLayouts, LanAndLobbyTablesMatchThePublishedLayouts)
{
    expectMatchesPublished(lanMessageLayouts(), kLanPublished);
    expectMatchesPublished(lobbyMessageLayouts(), kLobbyPublished);
    EXPECT_NE(lanMessageLayouts().getSignature(), lobbyMessageLayouts().getSignature());
}

// A sealed message of a kind with the given body bytes.
std::vector<uint8_t> seal(const KxNetMessageLayouts& layouts, uint16_t kind, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> bytes(KxNetMessageLayouts::kHeaderSize + body.size() + 16);
    KxNetBuffer b;
    EXPECT_TRUE(layouts.begin(b, bytes.data(), uint32_t(bytes.size()), kind));
    for (uint8_t v : body)
        EXPECT_TRUE(b.writeU8(v));
    const uint32_t length = layouts.finish(b);
    bytes.resize(length);
    return bytes;
}

std::vector<uint8_t> bodyOf(uint16_t size, uint8_t first)
{
    std::vector<uint8_t> body(size - KxNetMessageLayouts::kHeaderSize);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t(first + i * 7);
    return body;
}

TEST(KxNetMessageLayouts, SealedMessagesOpenBackToTheirBodies)
{
    const KxNetMessageLayouts& lan = lanMessageLayouts();
    struct Case {
        uint16_t kind;
        uint8_t first;
    } cases[] = {{10, 0x11}, {8, 0}, {2, 0xFE}, {9, 0x80}};
    for (const Case& c : cases) {
        const uint16_t size = lan.find(c.kind)->mSize;
        const std::vector<uint8_t> body = bodyOf(size, c.first);
        std::vector<uint8_t> sent = seal(lan, c.kind, body);
        ASSERT_EQ(sent.size(), size) << "kind " << c.kind;
        EXPECT_EQ(sent[0] << 8 | sent[1], size);
        EXPECT_EQ(sent[4] << 8 | sent[5], c.kind);
        EXPECT_EQ(sent[6] << 8 | sent[7], lan.find(c.kind)->mHash);
        // The CRC covers the scrambled bytes as they travel.
        std::vector<uint8_t> zeroed = sent;
        zeroed[2] = zeroed[3] = 0;
        KxNetBuffer view;
        view.attachFilled(zeroed.data(), uint32_t(zeroed.size()));
        EXPECT_EQ(view.crc16(size), sent[2] << 8 | sent[3]);
        if (!body.empty()) {
            EXPECT_NE(0, std::memcmp(sent.data() + 8, body.data(), body.size())) << "body left in the clear";
            // First byte: the seed (size | hash low bytes) XOR the plain byte.
            EXPECT_EQ(sent[8], uint8_t(body[0] ^ uint8_t(size | lan.find(c.kind)->mHash)));
        }

        const KxNetMessageLayouts::Opened opened = lan.openBlock(sent.data(), uint32_t(sent.size()));
        EXPECT_EQ(opened.mCheck, KxNetMessageLayouts::Check::Ok);
        EXPECT_EQ(opened.mKind, c.kind);
        EXPECT_TRUE(std::equal(body.begin(), body.end(), sent.begin() + 8)) << "kind " << c.kind;
    }
}

TEST(KxNetMessageLayouts, BeginAndFinishRefuseWhatDoesNotFitTheLayout)
{
    const KxNetMessageLayouts& lan = lanMessageLayouts();
    uint8_t bytes[400];
    KxNetBuffer b;
    EXPECT_FALSE(lan.begin(b, bytes, sizeof(bytes), 13));
    EXPECT_FALSE(lan.begin(b, bytes, 23, 10)); // kind 10 needs 24
    ASSERT_TRUE(lan.begin(b, bytes, sizeof(bytes), 10));
    b.writeU32(1); // 4 of the 16 body bytes
    EXPECT_EQ(lan.finish(b), 0u);

    // A variable layout takes its real length.
    const KxNetMessageLayouts& lobby = lobbyMessageLayouts();
    ASSERT_TRUE(lobby.begin(b, bytes, sizeof(bytes), 9));
    b.writeU64(0x0110000100000001ull);
    uint8_t ticket[100] = {1, 2, 3};
    b.writeBlock({ticket, sizeof(ticket)});
    ASSERT_EQ(lobby.finish(b), 16u + 2 + 100);
    EXPECT_EQ(bytes[0] << 8 | bytes[1], 118);
    const KxNetMessageLayouts::Opened opened = lobby.openBlock(bytes, 118);
    EXPECT_EQ(opened.mCheck, KxNetMessageLayouts::Check::Ok);
}

// A message sealed by hand with any header, its body bytes from first on.
std::vector<uint8_t> handSeal(uint16_t size, uint16_t kind, uint16_t hash, uint8_t first = 0x5A)
{
    std::vector<uint8_t> m(size);
    for (size_t i = 8; i < size; ++i)
        m[i] = uint8_t(first + (i - 8) * 7);
    m[0] = uint8_t(size >> 8), m[1] = uint8_t(size), m[2] = m[3] = 0;
    m[4] = uint8_t(kind >> 8), m[5] = uint8_t(kind), m[6] = uint8_t(hash >> 8), m[7] = uint8_t(hash);
    KxNetBuffer v;
    v.attachFilled(m.data(), size);
    v.xorAccumulate(uint8_t(size | hash), 8, size - 8u);
    const uint16_t crc = v.crc16(size);
    m[2] = uint8_t(crc >> 8), m[3] = uint8_t(crc);
    return m;
}

TEST(KxNetMessageLayouts, OpenSortsDamageFromForeignLayouts)
{
    const KxNetMessageLayouts& lan = lanMessageLayouts();
    const std::vector<uint8_t> good = seal(lan, 10, bodyOf(24, 3));
    using C = KxNetMessageLayouts::Check;
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
        uint32_t available; // 0: the message size
        C expected;
    } cases[] = {
        {"intact", [](std::vector<uint8_t>&) {}, 0, C::Ok},
        {"flipped body bit", [](std::vector<uint8_t>& m) { m[12] ^= 0x10; }, 0, C::Discard},
        {"cut short", [](std::vector<uint8_t>&) {}, 20, C::Discard},
        {"header only", [](std::vector<uint8_t>&) {}, 7, C::Discard},
        {"size below header", [](std::vector<uint8_t>& m) { m[1] = 4; }, 0, C::Discard},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> m = good;
        c.damage(m);
        const uint32_t available = c.available ? c.available : uint32_t(m.size());
        EXPECT_EQ(lan.open(m.data(), available).mCheck, c.expected) << c.name;
    }

    // Correctly sealed but foreign: another hash, another size, unknown kind.
    const uint16_t hash10 = lan.find(10)->mHash;
    std::vector<uint8_t> m = handSeal(24, 10, uint16_t(hash10 + 1));
    EXPECT_EQ(lan.open(m.data(), 24).mCheck, C::Skip);
    m = handSeal(28, 10, hash10);
    const KxNetMessageLayouts::Opened longer = lan.open(m.data(), 28);
    EXPECT_EQ(longer.mCheck, C::Skip);
    EXPECT_EQ(longer.mSize, 28u);
    m = handSeal(24, 13, hash10);
    EXPECT_EQ(lan.open(m.data(), 24).mCheck, C::Discard);
    // A variable layout below its fixed part.
    m = handSeal(15, 9, lobbyMessageLayouts().find(9)->mHash);
    EXPECT_EQ(lobbyMessageLayouts().open(m.data(), 15).mCheck, C::Skip);
    // A block must be exactly one message.
    std::vector<uint8_t> padded = good;
    padded.push_back(0);
    EXPECT_EQ(lan.openBlock(padded.data(), uint32_t(padded.size())).mCheck, C::Discard);
}

struct Received {
    uint16_t kind;
    uint32_t firstWord;
    uint32_t senderIp;
};

std::vector<Received> drainAll(KxNetDatagramQueue& queue)
{
    std::vector<Received> out;
    auto handler = [&](uint16_t kind, KxNetBuffer& body, const KxNetAddress& sender) {
        out.push_back({kind, body.readU32(), sender.mIp});
    };
    queue.drain(lanMessageLayouts(), handler);
    return out;
}

TEST(KxNetDatagramQueue, DrainsPackedMessagesAndStopsADatagramAtDamage)
{
    const KxNetMessageLayouts& lan = lanMessageLayouts();
    const std::vector<uint8_t> a = seal(lan, 10, bodyOf(24, 0x10)); // first word 0x10171E25
    const std::vector<uint8_t> b = seal(lan, 6, bodyOf(80, 0x20));
    const std::vector<uint8_t> flag = seal(lan, 12, {1});

    // A message of kind 10 carrying kind 6's hash: well sealed, skipped.
    const std::vector<uint8_t> foreign = handSeal(24, 10, lan.find(6)->mHash, 0x30);

    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    std::vector<uint8_t> damaged = b;
    damaged[40] ^= 1;

    KxNetDatagramQueue queue;
    const KxNetAddress one{0x0100007F, {5000}};
    const KxNetAddress two{0x0200007F, {5001}};
    std::vector<uint8_t> d1 = join({a, b});
    std::vector<uint8_t> d2 = join({a, damaged, flag});
    std::vector<uint8_t> d3 = join({foreign, flag});
    ASSERT_TRUE(queue.push(one, d1.data(), uint32_t(d1.size())));
    ASSERT_TRUE(queue.push(two, d2.data(), uint32_t(d2.size())));
    ASSERT_TRUE(queue.push(one, d3.data(), uint32_t(d3.size())));

    const std::vector<Received> got = drainAll(queue);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, 10);
    EXPECT_EQ(got[0].firstWord, 0x10171E25u);
    EXPECT_EQ(got[0].senderIp, one.mIp);
    EXPECT_EQ(got[1].kind, 6);
    EXPECT_EQ(got[1].firstWord, 0x20272E35u);
    EXPECT_EQ(got[2].kind, 10); // the damaged second and the flag after it are gone
    EXPECT_EQ(got[2].senderIp, two.mIp);
    EXPECT_EQ(got[3].kind, 12); // the foreign layout skipped by its size
    EXPECT_EQ(got[3].senderIp, one.mIp);
    EXPECT_EQ(queue.getUsed(), 0u);
    EXPECT_TRUE(drainAll(queue).empty());
}

TEST(KxNetDatagramQueue, RefusesADatagramThatDoesNotFit)
{
    KxNetDatagramQueue queue;
    std::vector<uint8_t> big(KxNetDatagramQueue::kCapacity - KxNetDatagramQueue::kEntryHeader - 100);
    ASSERT_TRUE(queue.push({}, big.data(), uint32_t(big.size())));
    std::vector<uint8_t> more(100 - KxNetDatagramQueue::kEntryHeader + 1);
    EXPECT_FALSE(queue.push({}, more.data(), uint32_t(more.size())));
    more.pop_back();
    EXPECT_TRUE(queue.push({}, more.data(), uint32_t(more.size())));
    EXPECT_EQ(queue.getUsed(), KxNetDatagramQueue::kCapacity);
    EXPECT_FALSE(queue.push({}, more.data(), 0));
}

} // namespace
