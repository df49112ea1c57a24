#pragma once
#include <cstdint>

namespace nNetwork {

// Up to N clients of an object in registration slots; the object hands
// each of its results to every registered client.
template <class Client, int32_t N>
class ClientList {
public:
    // False when client is null or every slot is taken.
    bool add(Client* client)
    {
        if (!client || mCount >= N)
            return false;
        for (int32_t i = 0; i < N; ++i) {
            if (!mpClients[i]) {
                mpClients[i] = client;
                ++mCount;
                return true;
            }
        }
        return false;
    }
    void remove(Client* client)
    {
        for (int32_t i = 0; i < N; ++i) {
            if (client && mpClients[i] == client) {
                mpClients[i] = nullptr;
                --mCount;
            }
        }
    }
    template <class F>
    void each(F f) const
    {
        for (int32_t i = 0; i < N; ++i)
            if (mpClients[i])
                f(*mpClients[i]);
    }

private:
    Client* mpClients[N] = {};
    int32_t mCount = 0;
};

} // namespace nNetwork
