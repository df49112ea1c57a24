#include "engine/core/io/cipher_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/io/memory_stream.h"

namespace {

constexpr uint32_t kReadWrite = KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE;
const char* const kKey = "stream test key";

std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 13 + 1);
    return bytes;
}

// Enciphers the bytes through a cipher stream; returns the inner bytes.
std::string encipher(const std::string& plain, uint32_t blockSize)
{
    KxMemoryStream inner(4096, kReadWrite);
    KxCipherStream stream;
    EXPECT_TRUE(stream.open(&inner, KxCipherStream::MODE_WRITE, kKey, 0, blockSize));
    EXPECT_EQ(stream.write(plain.data(), static_cast<uint32_t>(plain.size())), plain.size());
    EXPECT_EQ(stream.getSize(), plain.size());
    stream.flush();
    return std::string(static_cast<char*>(inner.getBuffer()), inner.tell());
}

// A memory stream that cannot seek.
class ForwardStream : public KxMemoryStream {
public:
    using KxMemoryStream::KxMemoryStream;
    bool isSeekable() override { return false; }
};

TEST(CipherStream, ThirteenBytesStoreOneWholeBlockAndReadBackAsThirteen)
{
    const std::string plain = "thirteen byte";
    ASSERT_EQ(plain.size(), 13u);
    const std::string stored = encipher(plain, 16);
    ASSERT_EQ(stored.size(), 16u);

    // The same as the cipher's own padding of 13 bytes with 3 zeros.
    KxCipher cipher;
    cipher.setKey(kKey);
    ASSERT_TRUE(cipher.schedule());
    char expected[16] = {};
    std::memcpy(expected, plain.data(), 13);
    EXPECT_EQ(cipher.encrypt(expected, expected, 16), 16u);
    EXPECT_EQ(stored, std::string(expected, 16));

    KxMemoryStream inner(const_cast<char*>(stored.data()), 16, KxMemoryStream::FLAG_READ);
    KxCipherStream reader;
    ASSERT_TRUE(reader.open(&inner, KxCipherStream::MODE_READ, kKey, 13, 16));
    char out[32] = {};
    EXPECT_EQ(reader.read(out, sizeof(out)), 13u);
    EXPECT_EQ(std::string(out, 13), plain);
    EXPECT_EQ(reader.read(out, sizeof(out)), 0u);
}

TEST(CipherStream, ReadsAndSeeksAcrossBlocks)
{
    const std::string plain = pattern(100);
    const std::string stored = encipher(plain, 16);
    EXPECT_EQ(stored.size(), 104u) << "six whole blocks and 4 bytes padded to 8";

    KxMemoryStream inner(const_cast<char*>(stored.data()), 104, KxMemoryStream::FLAG_READ);
    KxCipherStream reader;
    ASSERT_TRUE(reader.open(&inner, KxCipherStream::MODE_READ, kKey, 100, 16));
    EXPECT_TRUE(reader.isReadable());
    EXPECT_FALSE(reader.isWritable());
    std::string out;
    char piece[7];
    while (uint32_t got = reader.read(piece, sizeof(piece)))
        out.append(piece, got);
    EXPECT_EQ(out, plain);

    struct Case {
        int32_t offset;
        uint32_t origin;
        uint32_t position;
    };
    const Case cases[] = {
        {50, KxStream::ORIGIN_BEGIN, 50},  {-20, KxStream::ORIGIN_CURRENT, 30}, {10, KxStream::ORIGIN_END, 90},
        {5, KxStream::ORIGIN_CURRENT, 95}, {-500, KxStream::ORIGIN_CURRENT, 0}, {17, KxStream::ORIGIN_BEGIN, 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reader.seek(c.offset, c.origin), c.position);
        char got[4] = {};
        const uint32_t expected = std::min<uint32_t>(4, 100 - c.position);
        EXPECT_EQ(reader.read(got, 4), expected);
        EXPECT_EQ(std::string(got, expected), plain.substr(c.position, expected)) << c.position;
        reader.seek(-static_cast<int32_t>(expected), KxStream::ORIGIN_CURRENT);
    }

    // Past the end nothing is read, not even padding.
    EXPECT_EQ(reader.seek(200, KxStream::ORIGIN_BEGIN), 200u);
    char beyond[8] = {};
    EXPECT_EQ(reader.read(beyond, 8), 0u);
    EXPECT_EQ(reader.seek(1000, KxStream::ORIGIN_BEGIN), 1000u);
    EXPECT_EQ(reader.read(beyond, 8), 0u);
}

TEST(CipherStream, SkipsOverAnUnseekableInnerStream)
{
    const std::string plain = pattern(100);
    const std::string stored = encipher(plain, 16);
    ForwardStream inner(const_cast<char*>(stored.data()), static_cast<uint32_t>(stored.size()),
                        KxMemoryStream::FLAG_READ);
    KxCipherStream reader;
    ASSERT_TRUE(reader.open(&inner, KxCipherStream::MODE_READ, kKey, 100, 16));
    EXPECT_FALSE(reader.isSeekable());
    EXPECT_EQ(reader.seek(10, KxStream::ORIGIN_BEGIN), 0u);

    char out[10];
    reader.skip(3);
    EXPECT_EQ(reader.read(out, 10), 10u);
    EXPECT_EQ(std::string(out, 10), plain.substr(3, 10));
    reader.skip(40); // leaves the buffered block
    EXPECT_EQ(reader.tell(), 53u);
    EXPECT_EQ(reader.read(out, 10), 10u);
    EXPECT_EQ(std::string(out, 10), plain.substr(53, 10));
    reader.skip(-5);
    EXPECT_EQ(reader.tell(), 63u);
}

TEST(CipherStream, RewritesOneBlockInPlace)
{
    const std::string plain = pattern(64);
    KxMemoryStream data(256, kReadWrite);
    KxCipherStream writer;
    ASSERT_TRUE(writer.open(&data, KxCipherStream::MODE_WRITE, kKey, 0, 16));
    writer.write(plain.data(), 64);
    // Back into the second block: the stored block is read, deciphered,
    // changed and written back whole.
    EXPECT_EQ(writer.seek(20, KxStream::ORIGIN_BEGIN), 20u);
    EXPECT_EQ(writer.write("XXXXXXXX", 8), 8u);
    EXPECT_EQ(writer.getSize(), 64u);
    writer.flush();

    const std::string stored(static_cast<char*>(data.getBuffer()), 64);
    KxMemoryStream inner(const_cast<char*>(stored.data()), 64, KxMemoryStream::FLAG_READ);
    KxCipherStream reader;
    ASSERT_TRUE(reader.open(&inner, KxCipherStream::MODE_READ, kKey, 64, 16));
    std::string out(64, '\0');
    EXPECT_EQ(reader.read(out.data(), 64), 64u);
    std::string expected = plain;
    expected.replace(20, 8, "XXXXXXXX");
    EXPECT_EQ(out, expected);
}

TEST(CipherStream, OpenChecksItsArguments)
{
    KxMemoryStream inner(64, kReadWrite);
    KxCipherStream stream;
    EXPECT_FALSE(stream.open(nullptr, KxCipherStream::MODE_READ, kKey, 0, 16));
    EXPECT_FALSE(stream.open(&inner, KxCipherStream::MODE_READ, kKey, 0, 0));
    EXPECT_FALSE(stream.open(&inner, KxCipherStream::MODE_READ, kKey, 0, 12));
    EXPECT_FALSE(stream.isReadable());
    char out[4];
    EXPECT_EQ(stream.read(out, 4), 0u);
    stream.skip(4);
    EXPECT_EQ(stream.tell(), 0u);

    ASSERT_TRUE(stream.open(&inner, KxCipherStream::MODE_READ, nullptr, 8, 8));
    EXPECT_TRUE(stream.isReadable());
    EXPECT_FALSE(stream.isWritable());
    stream.close();
    EXPECT_FALSE(stream.isSeekable()) << "close forgets the inner stream";
    EXPECT_EQ(stream.getSize(), 0u);

    KxObject* created = KxCipherStream::DTI().createInstance();
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(static_cast<KxCipherStream*>(created)->isReadable());
    delete created;
}

} // namespace
