// Runs fuzz bytes as a sequence of KxNetBuffer reads and writes over a
// buffer that starts filled with fuzz data, with exact-size storage so any
// access past the capacity is caught, and checks the length bookkeeping.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/network/platform/net_buffer.h"
#include "engine/network/platform/net_unique_id.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte: capacity; the next bytes up to it fill the buffer.
    const uint32_t capacity = data[0];
    const size_t fill = capacity < size - 1 ? capacity : size - 1;
    std::vector<uint8_t> storage(data + 1, data + 1 + fill);
    storage.resize(capacity);
    KxNetBuffer buffer;
    buffer.attachFilled(storage.empty() ? nullptr : storage.data(), capacity);

    uint8_t block[256];
    KxNetUniqueId id;
    for (size_t i = 1 + fill; i < size; ++i) {
        const uint32_t before = buffer.getDataLength();
        const uint8_t op = data[i];
        switch (op % 16) {
            case 0: {
                uint8_t v;
                buffer.readU8(v);
                break;
            }
            case 1: {
                uint16_t v;
                buffer.readU16(v);
                break;
            }
            case 2:
                buffer.readU32();
                break;
            case 3: {
                uint64_t v;
                buffer.readU64(v);
                break;
            }
            case 4: {
                KxNetBuffer::Block b{block, uint16_t(op)};
                buffer.readBlock(b);
                check(b.mSize <= op);
                break;
            }
            case 5:
                if (buffer.readId(id)) {
                    char text[80];
                    id.toText(text, sizeof(text));
                }
                break;
            case 6:
                buffer.writeU8(op);
                break;
            case 7:
                buffer.writeU32(op * 0x01010101u);
                break;
            case 8:
                buffer.writeU64(op);
                break;
            case 9:
                buffer.writeBlock({block, uint16_t(op >> 2)});
                break;
            case 10:
                buffer.writeBlock({nullptr, uint16_t(op >> 3)});
                break;
            case 11:
                buffer.writeId(id);
                break;
            case 12:
                buffer.xorAccumulate(op, op >> 4, op & 0x3F);
                break;
            case 13:
                buffer.xorDifference(op, op >> 4, op & 0x3F);
                break;
            case 14:
                buffer.crc16(op);
                break;
            default:
                buffer.readBool();
                break;
        }
        check(buffer.getDataLength() <= capacity);
        if (op % 16 < 6)
            check(buffer.getDataLength() <= before);
    }
    return 0;
}
