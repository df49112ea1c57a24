// Reads fuzz bytes as unique ids (raw 64-byte form and set with a kind) and
// runs every text, compare, copy and read-back operation over them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    KxNetUniqueId raw;
    if (size >= KxNetUniqueId::kSize) {
        raw.setRaw(data);
        data += KxNetUniqueId::kSize;
        size -= KxNetUniqueId::kSize;
    }
    KxNetUniqueId made;
    if (size >= 1)
        made.set(data[0], data + 1, uint32_t(size - 1));

    for (const KxNetUniqueId* id : {&raw, &made}) {
        for (uint32_t cut : {0u, 1u, 7u, 17u, 33u, 80u}) {
            char text[81];
            std::memset(text, 'x', sizeof(text));
            id->toText(text, cut);
            if (cut)
                check(std::strlen(text) < cut);
        }
        const KxNetUniqueId copy(*id);
        check(copy.isValid() == id->isValid());
        if (id->isValid())
            check(std::memcmp(copy.getRaw(), id->getRaw(), KxNetUniqueId::kSize) == 0);
        check(id->equals(&copy) == copy.equals(id));
        uint8_t out[60];
        id->get(out, sizeof(out));
        id->get(out, 16);
    }
    check(raw.equals(&made) == made.equals(&raw));
    return 0;
}
