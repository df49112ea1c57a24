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
// class. The body runs to the end of the message in one of three
// encodings chosen by mAttribute: the class's own writeBody and readBody
// (neither bit), an object stream of its registered properties (ATTR_QFS),
// or its plain-data block XOR that of a fresh instance (ATTR_RAW; both
// ends must be the same build).
class cRemoteCall : public KxObject {
    KX_DTI_DECLARE(cRemoteCall)

public:
    enum : uint32_t { ATTR_QFS = 1, ATTR_RAW = 2 };
    // Object-table capacity of a stream body.
    static constexpr uint32_t kQfsObjects = 65536;

    // The plain data a class sends in the raw encoding: no pointers, no
    // vtable.
    struct RawBlock {
        uint8_t* mpData = nullptr;
        uint32_t mSize = 0;
    };

    cRemoteCall() = default;
    ~cRemoteCall() override = default;

    // The class's own body; empty in the base. A read answers false for a
    // body it refuses.
    virtual void writeBody(nNetwork::BitWriter&) const {}
    virtual bool readBody(nNetwork::BitReader&) { return true; }
    // The raw encoding's block; none in the base.
    virtual RawBlock getRawBlock() { return {}; }

    // Class id and body; false when out ran out of room or the body could
    // not be made.
    static bool serialise(nNetwork::BitWriter& out, const cRemoteCall& call);
    // A new call of the class the id names (the caller deletes it); null
    // for an id of no creatable remote-call class or a body it refuses.
    static cRemoteCall* deserialise(nNetwork::BitReader& in);
    // A copy made through the class's encoding, never its raw object
    // bytes; null when the call does not read back.
    static cRemoteCall* copy(const cRemoteCall& call);

    // Selects the body encoding.
    uint32_t mAttribute = 0;

private:
    bool writeRaw(nNetwork::BitWriter& out) const;
    bool readRaw(nNetwork::BitReader& in);
    bool writeQfs(nNetwork::BitWriter& out) const;
    bool readQfs(nNetwork::BitReader& in);
};
