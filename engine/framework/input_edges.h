#pragma once
#include <cstdint>

// The edge words and auto-repeat shared by the keyboard and the mouse: bit
// sets of any number of 32-bit words, with one repeat time stamp per bit.
namespace nInputEdges {

// Old = the previous On; Trg = On and not Old; Rel = Old and not On;
// Chg = On xor Old; Rep cleared.
inline void update(const uint32_t* on, const uint32_t* old, uint32_t* trg, uint32_t* rel, uint32_t* chg, uint32_t* rep,
                   uint32_t words)
{
    for (uint32_t w = 0; w < words; ++w) {
        trg[w] = on[w] & ~old[w];
        rel[w] = old[w] & ~on[w];
        chg[w] = on[w] ^ old[w];
        rep[w] = 0;
    }
}

// A held bit pulses when pressed (stamp 0), again once start milliseconds
// have passed since its stamp, then every interval milliseconds.
inline void repeat(const uint32_t* on, uint32_t* rep, uint64_t* stamps, uint32_t bits, uint64_t now, uint32_t start,
                   uint32_t interval)
{
    for (uint32_t b = 0; b < bits; ++b) {
        const uint32_t mask = 1u << (b & 31);
        if (!(on[b >> 5] & mask)) {
            stamps[b] = 0;
        } else if (stamps[b] == 0) {
            stamps[b] = now;
            rep[b >> 5] |= mask;
        } else if (now - stamps[b] >= start) {
            stamps[b] = now + interval - start;
            rep[b >> 5] |= mask;
        }
    }
}

} // namespace nInputEdges
