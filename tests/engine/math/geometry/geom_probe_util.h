// Stream and reflection helpers for the probe, plane and pack shape tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geometry.h"

namespace KxGeomTestUtil {

struct Entry {
    const char* name;
    uint16_t type;
    uint16_t attr;
};

// Bytes of the stream form of one shape.
inline std::vector<uint8_t> writeShape(const KxGeometry& shape)
{
    std::array<uint8_t, 512> block{};
    KxMemoryStream stream(block.data(), uint32_t(block.size()), KxMemoryStream::FLAG_WRITE);
    {
        KxStreamWriter writer(&stream, 256, 0);
        shape.write(&writer);
        writer.flush();
    }
    return {block.begin(), block.begin() + stream.tell()};
}

inline void readShape(KxGeometry& shape, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    KxStreamReader reader(&stream, 256);
    shape.read(&reader);
}

inline std::vector<float> floatsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), 4 * values.size());
    return values;
}

inline std::vector<uint8_t> bytesOf(const std::vector<float>& values)
{
    std::vector<uint8_t> bytes(4 * values.size());
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The shape's registered entries are exactly want, in order.
inline void expectProperties(KxGeometry& shape, const std::vector<Entry>& want)
{
    KxPropertyList list;
    shape.registerProperties(&list);
    ASSERT_EQ(list.getCount(), want.size());
    for (uint32_t i = 0; i < want.size(); ++i) {
        const KxProperty* entry = list.getAt(i);
        EXPECT_STREQ(entry->mName, want[i].name);
        EXPECT_EQ(entry->mType, want[i].type) << want[i].name;
        EXPECT_EQ(entry->mAttr, want[i].attr) << want[i].name;
    }
}

inline constexpr Entry kTypeEntry{"mType", KxProperty::TYPE_U32, 0x2001};
inline constexpr Entry kMarginEntry{"mMargin", KxProperty::TYPE_F32, 0x2000};

} // namespace KxGeomTestUtil
