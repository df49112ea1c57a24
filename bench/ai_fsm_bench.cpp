// Condition trees and the state-machine interpreter. A 15-node condition
// tree evaluated through cAIConditionTree::select against the same
// expression written in C++ over the same fields; and one step of 1,000
// interpreters running a three-level script, with every allocation made
// during the steps counted (engine allocators and operator new): the step
// must make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/ai/fsm/ai_condition_tree.h"
#include "engine/ai/fsm/ai_fsm.h"
#include "engine/ai/fsm/ai_sv_user_process.h"
#include "engine/ai/system/ai_system.h"
#include "engine/core/memory/allocator.h"
#include "tests/engine/ai/fsm/condition_tree_builder.h"
#include "tests/engine/ai/fsm/fsm_builder.h"

namespace {
std::atomic<uint64_t> gAllocations{0};
} // namespace

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// GCC takes the replaced pair for a mismatch of new with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

// Counts the allocations of the engine category it stands in for.
class cBenchCountingAllocator : public KxAllocator {
public:
    explicit cBenchCountingAllocator(KxAllocator* inner) : mpInner(inner) {}
    void* allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) override
    {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        return mpInner->allocate(size, align, tag, extra);
    }
    void free(void* p) override { mpInner->free(p); }
    uint32_t sizeOf(void* p) override { return mpInner->sizeOf(p); }

private:
    KxAllocator* mpInner;
};

// The fields both forms of the expression read.
class cBenchFsmOwner : public KxObject {
    KX_DTI_DECLARE(cBenchFsmOwner)

public:
    void registerProperties(KxPropertyList* list) override
    {
        using P = KxProperty;
        list->addProperty(P::member<P::TYPE_S32>(this, "mInt", mInt));
        list->addProperty(P::member<P::TYPE_F32>(this, "mReal", mReal));
        list->addProperty(P::member<P::TYPE_S32>(this, "mBits", mBits));
        list->addProperty(P::member<P::TYPE_S32>(this, "mArray", mArray));
        list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlag", mFlag));
        list->addProperty(P::member<P::TYPE_S32>(this, "mCond", mCond));
    }

    int onState(cAICopiableParameter*, cAIFSM::Core*)
    {
        ++mFrame;
        for (int k = 1; k < 4; ++k)
            mCond[k] = (mFrame % (k + 3)) == 0;
        return 0;
    }
    int onOther(cAICopiableParameter*, cAIFSM::Core*) { return ++mCalls; }

    int32_t mInt = 0;
    float mReal = 0.0f;
    int32_t mBits = 0;
    int32_t mArray[4] = {};
    bool mFlag = false;
    int32_t mCond[4] = {};
    int32_t mFrame = 0;
    int32_t mCalls = 0;
};

KX_DTI_DEFINE(cBenchFsmOwner, KxObject, 0, 0)

namespace {

using namespace cdt_test;
using namespace fsm_test;

// OR over adjacent pairs of: (mInt > 3 AND mReal < 10), mBits has bit 2,
// mArray[2] <= 100, mFlag.
rAIConditionTreeNode* fifteenNodes()
{
    R::VariableNode* element = var("mArray");
    element->mIsArray = true;
    element->mIndex = 2;
    return op(17, {op(16, {op(7, {var("mInt"), s32(3)}), op(5, {var("mReal"), f32(10.0f)})}),
                   op(10, {var("mBits"), s32(2, true)}), op(6, {element, s32(100)}), var("mFlag")});
}

bool inCpp(const cBenchFsmOwner& o)
{
    const bool a = o.mInt > 3 && o.mReal < 10.0f;
    const bool b = (o.mBits & 4) != 0;
    const bool c = o.mArray[2] <= 100;
    const bool d = o.mFlag;
    return (a || b) && (b || c) && (c || d);
}

void vary(cBenchFsmOwner& o, int32_t i)
{
    o.mInt = i & 7;
    o.mReal = float(i & 15);
    o.mBits = i & 5;
    o.mArray[2] = (i & 1) ? 50 : 150;
    o.mFlag = (i & 2) != 0;
}

void BM_ConditionTree15Nodes(benchmark::State& state)
{
    rAIConditionTree resource;
    addTree(resource, 1, fifteenNodes());
    cAIConditionTree tree;
    tree.setResource(&resource);
    cBenchFsmOwner owner;
    tree.setOwner(&owner);
    int32_t i = 0;
    for (int32_t k = 0; k < 64; ++k) { // the two forms agree
        vary(owner, k);
        if (!tree.select(1) || tree.getResult() != inCpp(owner))
            state.SkipWithError("the tree and the expression differ");
    }
    for (auto _ : state) {
        vary(owner, ++i);
        benchmark::DoNotOptimize(tree.select(1));
        benchmark::DoNotOptimize(tree.getResult());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionTree15Nodes);

void BM_ConditionExpressionInCpp(benchmark::State& state)
{
    cBenchFsmOwner owner;
    int32_t i = 0;
    for (auto _ : state) {
        vary(owner, ++i);
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(inCpp(owner));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionExpressionInCpp);

// Three levels: root nodes 1-3, each with a two-node sub-cluster whose
// first node has a two-node sub-cluster of its own; links on conditions
// 1-3 that the owner's "state" process turns on and off.
rAIFSM* threeLevelScript()
{
    auto* script = new rAIFSM;
    auto leaf = [](uint32_t base) {
        return cluster(base, {node(base, 1, {{base + 1, 1}}), node(base + 1, 1, {{base, 2}})}, base / 10);
    };
    auto middle = [&](uint32_t base) {
        return cluster(base,
                       {node(base, 1, {{base + 1, 2}}, {"Bench"}, leaf(base * 10)), node(base + 1, 1, {{base, 3}})},
                       base / 10);
    };
    script->mpRootCluster.set(
        cluster(1, {node(1, 1, {{2, 1}}, {"Bench"}, middle(10)), node(2, 1, {{3, 2}}, {"Bench"}, middle(20)),
                    node(3, 1, {{1, 3}}, {"Bench"}, middle(30))}));
    auto* conditions = new rAIConditionTree;
    for (uint32_t k = 1; k < 4; ++k) {
        R::VariableNode* v = var("mCond");
        v->mIsArray = true;
        v->mIndex = k;
        addTree(*conditions, k, op(1, {v}));
    }
    script->mpConditionTree.set(conditions);
    return script;
}

void BM_Step1000Interpreters(benchmark::State& state)
{
    auto ai = std::make_unique<sAI>();
    const cAIUserProcessFunction other = nAI::memberHandler<&cBenchFsmOwner::onOther>();
    ai->findService<cAISvUserProcess>()->registerContainer(new cAIFSMProcessContainer(
        "Bench", &cBenchFsmOwner::DTI(), other, nAI::memberHandler<&cBenchFsmOwner::onState>(), other, nullptr));
    rAIFSM* script = threeLevelScript();
    script->resolve();
    constexpr int kCount = 1000;
    std::vector<std::unique_ptr<cBenchFsmOwner>> owners;
    std::vector<std::unique_ptr<cAIFSM>> machines;
    for (int i = 0; i < kCount; ++i) {
        owners.push_back(std::make_unique<cBenchFsmOwner>());
        owners.back()->mFrame = i;
        machines.push_back(std::make_unique<cAIFSM>());
        machines.back()->mpOwner = owners.back().get();
        machines.back()->setResource(script, 0);
        machines.back()->resetAll();
    }
    for (auto& fsm : machines) // the entries of the first step
        fsm->update();

    KxAllocator* inner = KxAllocator::getCategoryAllocator(0);
    cBenchCountingAllocator counting(inner);
    KxAllocator::setCategoryAllocator(0, &counting);
    const uint64_t before = gAllocations.load();
    for (auto _ : state)
        for (auto& fsm : machines)
            fsm->update();
    const uint64_t made = gAllocations.load() - before;
    KxAllocator::setCategoryAllocator(0, inner);
    state.counters["allocations"] = double(made);
    if (made != 0)
        state.SkipWithError("a step allocated");
    state.SetItemsProcessed(state.iterations() * kCount);

    machines.clear();
    script->release();
}
BENCHMARK(BM_Step1000Interpreters)->Unit(benchmark::kMicrosecond);

} // namespace
