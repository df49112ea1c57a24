// Peers' shared-memory messages into a store of one session: the input is
// a run of messages, each {length byte, sender byte, bytes}. Senders 0-2
// are the session's members, others are not. The mesh then steps, so the
// answers leave through the session.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/network/session/net_shared_memory.h"
#include "tests/fixtures/net_session_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    static kx::test::PipeMesh* mesh = new kx::test::PipeMesh(3);
    auto store = std::make_unique<nNetwork::nSharedMemory2::Object>(&(*mesh)[0].session);
    store->start(0);
    store->addRecord("door", true)->mData = "closed";
    store->addRecord("lamp", false);
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = data[at];
        const int32_t sender = int32_t(data[at + 1] % 5) - 1;
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        store->receive(sender, data + at, uint32_t(n));
        at += n;
    }
    mesh->step(2);
    return 0;
}
