// Channel-3 bytes from a peer: the class id and body of a remote call
// (any control message reader), read by the session and handed to its
// match state and tag checker, in a session of three members where this
// machine is the host and a match may be on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/network/platform/net_session.h"
#include "engine/network/session/net_block_pool.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"

namespace {

struct Machine {
    Machine()
    {
        pool.setup(memory.data(), uint32_t(memory.size()));
        session.create();
        nNetwork::SessionDatabase& db = *session.getDatabase();
        db.mState = nNetwork::SessionDatabase::STATE_IN_SESSION;
        for (int32_t i = 0; i < 3; ++i) {
            KxNetSessionMemberView view;
            const uint8_t id[2] = {0x42, uint8_t(i + 1)};
            view.mId.set(KxNetUniqueId::KIND_LAN, id, sizeof(id));
            view.mHost = i == 0;
            if (i == 0) {
                db.addSelf(0, view);
                continue;
            }
            db.getRoute(i).setPeer(true, view.mId, nullptr);
            db.getRoute(i).mId = uint32_t(i);
            db.addRemote(i, view);
        }
        session.getTagChecker().start();
    }
    std::vector<uint8_t> memory = std::vector<uint8_t>(256 * 1024);
    nNetwork::BlockPool pool;
    nNetwork::Session session{&pool};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1024)
        return 0;
    static auto* machine = new Machine;
    nNetwork::SessionDatabase& db = *machine->session.getDatabase();
    db.mState =
        nNetwork::SessionDatabase::STATE_IN_SESSION | (data[0] & 1 ? nNetwork::SessionDatabase::STATE_MATCHED : 0);
    for (int32_t i = 0; i < 3; ++i)
        db.getRoute(i).mError = KxNetError{};
    // Sender: a member, this machine, a stranger or an index past the table.
    const int32_t senders[] = {1, 2, 0, 5, -1, 40};
    machine->session.receiveRemoteCall(senders[(data[0] >> 1) % 6], data + 1, int32_t(size - 1));
    machine->session.update();
    return 0;
}
