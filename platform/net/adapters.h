#pragma once
#include <cstdint>
#include <vector>

// The machine's IPv4 network adapters as the network layer selects them:
// every non-loopback IPv4 address with the hardware address, interface
// index and link state of its interface. Behind an injectable source so
// tests can describe any machine.
namespace platform::net {

struct Adapter {
    uint32_t ip = 0; // network order
    uint8_t hardware[8] = {};
    uint32_t hardwareLength = 0;
    uint32_t index = 0;
    bool up = false;
    // A software loopback interface (the machine's own source leaves them
    // out; the network layer skips them).
    bool loopback = false;
};

class AdapterSource {
public:
    virtual ~AdapterSource() = default;
    // The adapters in the system's order; false when they cannot be read.
    virtual bool list(std::vector<Adapter>& out) = 0;
    // 1 when the interface is up and running, 0 when not, -1 when it
    // cannot be read.
    virtual int32_t linkState(uint32_t index) = 0;
};

// Not owned; null restores the machine's adapters.
void setAdapterSource(AdapterSource* source);

// The index of the adapter that the adapter override setting stands for.
constexpr uint32_t kOverrideAdapterIndex = 0x7FFFFFFFu;

// The adapters, or with the override setting only the override address
// (its link up).
bool listAdapters(std::vector<Adapter>& out);
int32_t linkState(uint32_t index);

} // namespace platform::net
