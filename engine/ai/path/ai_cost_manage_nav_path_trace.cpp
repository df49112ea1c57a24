#include "engine/ai/path/ai_cost_manage_nav_path_trace.h"

#include <cstring>

#include "engine/ai/path/ai_sv_path_cost_manager.h"
#include "engine/ai/path/ai_sv_path_finding.h"

KX_DTI_DEFINE(cAICostManageNavPathTrace, cAINavPathTrace, 0, 0)

namespace {

constexpr uint32_t kBitsPerWord = 32;
// The least step cost once the managed costs are added.
constexpr float kLeastCost = 1.0f;

} // namespace

cAICostManageNavPathTrace::~cAICostManageNavPathTrace()
{
    releaseCostBits();
}

bool cAICostManageNavPathTrace::resetCostBits()
{
    return mpCostManager && allocateCostBits(mpCostManager->getCostInfoCount());
}

bool cAICostManageNavPathTrace::allocateCostBits(uint32_t n)
{
    releaseCostBits();
    const uint32_t words = n / kBitsPerWord + (n % kBitsPerWord ? 1 : 0);
    if (words == 0)
        return true;
    mpCostBits = static_cast<uint32_t*>(nAI::allocArray(DTI(), std::size_t(words) * sizeof(uint32_t)));
    if (!mpCostBits)
        return false;
    std::memset(mpCostBits, 0, std::size_t(words) * sizeof(uint32_t));
    mNumberOfCostBitWord = words;
    return true;
}

void cAICostManageNavPathTrace::releaseCostBits()
{
    nAI::freeArray(DTI(), mpCostBits);
    mpCostBits = nullptr;
    mNumberOfCostBitWord = 0;
}

void cAICostManageNavPathTrace::setCellBit(uint32_t kind, bool on)
{
    if (!mpCostManager || kind >= mpCostManager->getCostInfoCount() || !mpCostBits ||
        kind / kBitsPerWord >= mNumberOfCostBitWord)
        return;
    const uint32_t bit = 1u << (kind % kBitsPerWord);
    if (on)
        mpCostBits[kind / kBitsPerWord] |= bit;
    else
        mpCostBits[kind / kBitsPerWord] &= ~bit;
}

bool cAICostManageNavPathTrace::getCellBit(uint32_t kind) const
{
    return mpCostBits && kind / kBitsPerWord < mNumberOfCostBitWord &&
           (mpCostBits[kind / kBitsPerWord] >> (kind % kBitsPerWord)) & 1u;
}

void cAICostManageNavPathTrace::adjustNodeCost(const cAISvPathFinding::Node* node, float* ioCost)
{
    float sum = 0.0f;
    const uint32_t kinds = mpCostManager ? mpCostManager->getCostInfoCount() : 0;
    for (uint32_t i = 0; node && i < kinds; ++i)
        if (getCellBit(i))
            sum += mpCostManager->getNodeCost(node->mID, i);
    if (mpCostManager)
        *ioCost += mpCostManager->clampNodeCost(sum);
    if (*ioCost < kLeastCost)
        *ioCost = kLeastCost;
    cAINavPathTrace::adjustCost(const_cast<cAISvPathFinding::Node*>(node), ioCost);
}

void cAICostManageNavPathTrace::adjustCost(void* nodeObject, float* ioCost)
{
    if (isExactPathNode(nodeObject))
        adjustNodeCost(static_cast<const cAISvPathFinding::Node*>(nodeObject), ioCost);
    else
        cAINavPathTrace::adjustCost(nodeObject, ioCost);
}
