#pragma once
#include <gtest/gtest.h>

#include "platform/net/net.h"

// Installed in every test program that opens sockets: a send or connect to
// anything outside 127.0.0.0/8 is refused before it leaves and fails the
// running test.
namespace kxtest {

inline bool refuseOutsideLoopback(uint32_t ip)
{
    if (platform::net::isLoopback(ip))
        return true;
    ADD_FAILURE() << "network destination outside loopback refused: " << std::hex << ip;
    return false;
}

inline const bool kLoopbackGuard = (platform::net::setDestinationGuard(refuseOutsideLoopback), true);

} // namespace kxtest
