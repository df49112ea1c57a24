// Datagrams of the session layer from fuzz bytes. The first byte chooses:
// even, the bytes are opened as they came (check value and scrambling
// must hold); odd, they are sealed first (check value stored, scrambled)
// so the segment reader sees them. Every segment found is read through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/network/session/net_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint32_t length = uint32_t(bytes.size());
    if ((data[0] & 1) && length >= 8) {
        const uint32_t check = nNetwork::datagramCheckValue(bytes.data(), length);
        bytes[0] = uint8_t(check >> 24);
        bytes[1] = uint8_t(check >> 16);
        bytes[2] = uint8_t(check >> 8);
        bytes[3] = uint8_t(check);
        nNetwork::scrambleDatagram(bytes.data(), length);
    }
    nNetwork::PacketReader reader;
    if (!reader.open(bytes.data(), length))
        return 0;
    nNetwork::SegmentHeader header;
    uint32_t segments = 0;
    while (reader.next(header)) {
        if (header.mSource.mIdLength > 64 || header.mDestination.mIdLength > 64 ||
            header.mRelaysAhead > header.mRelayCount || ++segments > length)
            std::abort();
        nNetwork::BitReader body = reader.data();
        while (!body.isError())
            body.readU8();
    }
    return 0;
}
