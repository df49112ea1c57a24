#include "game/fsm/fsm_order.h"

KX_DTI_DEFINE(cFSMOrder, KxObject, 0, 0)

namespace {

constexpr uint32_t kWordBits = 32;
uint32_t gFlags[cFSMOrder::kFlagCount / kWordBits] = {};

} // namespace

bool cFSMOrder::checkFlag(uint32_t bit)
{
    return bit < kFlagCount && (gFlags[bit / kWordBits] & (1u << (bit % kWordBits))) != 0;
}

void cFSMOrder::setFlag(uint32_t bit, bool value)
{
    if (bit >= kFlagCount)
        return;
    if (value)
        gFlags[bit / kWordBits] |= 1u << (bit % kWordBits);
    else
        gFlags[bit / kWordBits] &= ~(1u << (bit % kWordBits));
}

void cFSMOrder::clearFlags()
{
    for (uint32_t& word : gFlags)
        word = 0;
}
