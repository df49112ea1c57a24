#include "platform/net/adapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>

#include "platform/net/net.h"

namespace platform::net {

namespace {

// The machine's adapters from getifaddrs.
class SystemAdapters final : public AdapterSource {
public:
    bool list(std::vector<Adapter>& out) override
    {
        ifaddrs* all = nullptr;
        if (::getifaddrs(&all) != 0)
            return false;
        for (const ifaddrs* a = all; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK))
                continue;
            Adapter adapter;
            adapter.ip = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
            adapter.index = ::if_nametoindex(a->ifa_name);
            adapter.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
            // The hardware address is the packet entry of the same interface.
            for (const ifaddrs* p = all; p; p = p->ifa_next) {
                if (!p->ifa_addr || p->ifa_addr->sa_family != AF_PACKET || std::strcmp(p->ifa_name, a->ifa_name) != 0)
                    continue;
                const auto* link = reinterpret_cast<const sockaddr_ll*>(p->ifa_addr);
                adapter.hardwareLength = link->sll_halen < 8 ? link->sll_halen : 8;
                std::memcpy(adapter.hardware, link->sll_addr, adapter.hardwareLength);
            }
            out.push_back(adapter);
        }
        ::freeifaddrs(all);
        return true;
    }

    int32_t linkState(uint32_t index) override
    {
        char name[IF_NAMESIZE] = {};
        if (!::if_indextoname(index, name))
            return -1;
        ifaddrs* all = nullptr;
        if (::getifaddrs(&all) != 0)
            return -1;
        int32_t state = -1;
        for (const ifaddrs* a = all; a; a = a->ifa_next) {
            if (std::strcmp(a->ifa_name, name) == 0) {
                state = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) ? 1 : 0;
                break;
            }
        }
        ::freeifaddrs(all);
        return state;
    }
};

SystemAdapters gSystem;
std::atomic<AdapterSource*> gpSource{&gSystem};

} // namespace

void setAdapterSource(AdapterSource* source)
{
    gpSource.store(source ? source : &gSystem, std::memory_order_release);
}

bool listAdapters(std::vector<Adapter>& out)
{
    const uint32_t override = settings().adapterOverride;
    if (override != 0) {
        Adapter adapter;
        adapter.ip = override;
        adapter.hardwareLength = 6;
        adapter.index = kOverrideAdapterIndex;
        adapter.up = true;
        out.push_back(adapter);
        return true;
    }
    return gpSource.load(std::memory_order_acquire)->list(out);
}

int32_t linkState(uint32_t index)
{
    if (index == kOverrideAdapterIndex && settings().adapterOverride != 0)
        return 1;
    return gpSource.load(std::memory_order_acquire)->linkState(index);
}

} // namespace platform::net
