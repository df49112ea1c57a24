#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

namespace nNetwork {
class BitReader;
class BitWriter;
} // namespace nNetwork

// An object sent to other members: the session's control messages and the
// game's synchronisation messages derive from it. On the wire it is its
// class id (u32) followed by its body; a receiver creates only classes
// derived from this one, so a peer cannot make it build any other engine
// class.
class cRemoteCall : public KxObject {
    KX_DTI_DECLARE(cRemoteCall)

public:
    enum : uint32_t { ATTR_QFS = 1, ATTR_RAW = 2 };

    cRemoteCall() = default;
    ~cRemoteCall() override = default;

    // The class's own body; empty in the base. A read answers false for a
    // body it refuses.
    virtual void writeBody(nNetwork::BitWriter&) const {}
    virtual bool readBody(nNetwork::BitReader&) { return true; }

    // Class id and body; false when out ran out of room.
    static bool serialise(nNetwork::BitWriter& out, const cRemoteCall& call);
    // A new call of the class the id names (the caller deletes it); null
    // for an id of no creatable remote-call class or a short body.
    static cRemoteCall* deserialise(nNetwork::BitReader& in);

    // Selects the body encoding.
    uint32_t mAttribute = 0;
};
