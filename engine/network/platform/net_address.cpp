#include "engine/network/platform/net_address.h"

#include "platform/net/net.h"

namespace net = platform::net;

uint16_t probeFreePort()
{
    const net::Handle handle = net::openSocket(net::SocketKind::Datagram);
    if (handle == net::kInvalidHandle)
        return 0;
    net::Endpoint bound;
    const bool ok = net::setNonBlocking(handle, true) == 0 &&
                    net::setOption(handle, net::Option::ReuseAddress, 1) == 0 && net::bindTo(handle, {0, 0}) == 0 &&
                    net::localEndpoint(handle, bound) == 0;
    net::closeSocket(handle);
    return ok ? bound.port : 0;
}
