#include "engine/math/collision_util/type_ref.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/collision_util/array_ex.h"
#include "engine/math/collision_util/list.h"

namespace {

using namespace KxCollisionUtil;

constexpr uint32_t kGrowable = KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN;

TEST(TypeRef, RoundTripsRecordsAndNullAsTheirIds)
{
    KxDTI* const records[] = {&KxArrayEx::DTI(), nullptr, &KxListElement::DTI(), &KxObject::DTI()};
    KxMemoryStream stream(0, kGrowable);
    {
        KxStreamWriter writer(&stream, 4096, 16);
        for (KxDTI* r : records)
            EXPECT_TRUE(writeTypeRef(writer, r));
    }
    ASSERT_EQ(stream.tell(), 16u);
    const auto* bytes = static_cast<const uint8_t*>(stream.getBuffer());
    uint32_t first = 0;
    std::memcpy(&first, bytes, 4);
    EXPECT_EQ(first, KxArrayEx::DTI().getID());
    uint32_t second = 0xFFFFFFFF;
    std::memcpy(&second, bytes + 4, 4);
    EXPECT_EQ(second, 0u);

    stream.seek(0, KxStream::ORIGIN_BEGIN);
    KxStreamReader reader(&stream, 4096);
    for (KxDTI* r : records)
        EXPECT_EQ(readTypeRef(reader), r);
    EXPECT_FALSE(reader.hasReadPastEnd());
}

TEST(TypeRef, UnknownIdAndEndOfDataReadAsNull)
{
    // 0x7FFFFFFE: no class; then a truncated word.
    std::vector<uint8_t> data = {0xFE, 0xFF, 0xFF, 0x7F, 0x01, 0x02};
    KxMemoryStream stream(data.data(), uint32_t(data.size()), KxMemoryStream::FLAG_READ);
    ASSERT_EQ(KxDTI::findById(0x7FFFFFFE), nullptr);
    KxStreamReader reader(&stream, 4096);
    EXPECT_EQ(readTypeRef(reader), nullptr);
    EXPECT_EQ(readTypeRef(reader), nullptr);
    EXPECT_TRUE(reader.hasReadPastEnd());
}

} // namespace
