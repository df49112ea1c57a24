#include "engine/ai/system/ai_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/ai/system/ai_entity_pointer.h"
#include "engine/ai/system/ai_pointer_buffer.h"
#include "engine/ai/system/ai_queue.h"
#include "engine/framework/coord.h"
#include "engine/model/model.h"

// A queueable pooled object that counts its hooks and the live objects.
class cTestPooled : public cAIQueueObject {
    KX_DTI_DECLARE(cTestPooled)

public:
    cTestPooled() { ++sLive; }
    ~cTestPooled() override { --sLive; }
    void onTake() override { ++mTakes; }
    void onGiveBack() override { ++mGiveBacks; }

    int mTakes = 0;
    int mGiveBacks = 0;
    static int sLive;
};

class cTestUnpooled : public cAIQueueObject {
    KX_DTI_DECLARE(cTestUnpooled)
};

int cTestPooled::sLive = 0;
KX_DTI_DEFINE(cTestPooled, cAIQueueObject, 0, 0)
KX_DTI_DEFINE(cTestUnpooled, cAIQueueObject, 0, 0)

namespace {

const KxDTI* pooled()
{
    return &cTestPooled::DTI();
}

// Every handed-out object sits below the use count at its own index.
void expectConsistent(const cAIPoolObjectServer::Pool& pool)
{
    for (uint32_t i = 0; i < pool.getPoolSize(); ++i) {
        ASSERT_NE(pool.getObject(i), nullptr);
        EXPECT_EQ(pool.getObject(i)->getPoolIndex(), i);
        EXPECT_EQ(pool.getObject(i)->getPool(), &pool);
    }
}

int byValue(const void* a, const void* b)
{
    const auto x = reinterpret_cast<uintptr_t>(*static_cast<void* const*>(a));
    const auto y = reinterpret_cast<uintptr_t>(*static_cast<void* const*>(b));
    return x < y ? -1 : x > y ? 1 : 0;
}

void* value(uintptr_t v)
{
    return reinterpret_cast<void*>(v);
}

TEST(AIContainers, EdgeCases)
{
    const struct {
        const char* name;
        std::function<void()> check;
    } cases[] = {
        {"reserve modes on an existing pool",
         [] {
             cAIPoolObjectServer server;
             ASSERT_TRUE(server.reserve(pooled(), 8, cAIPoolObjectServer::RESERVE_REBUILD));
             cAIPoolObjectServer::Pool* pool = server.findPool(pooled());
             ASSERT_NE(pool, nullptr);
             for (int i = 0; i < 3; ++i)
                 ASSERT_NE(server.take(pooled()), nullptr);
             cAIPoolObject* kept[8];
             for (uint32_t i = 0; i < 8; ++i)
                 kept[i] = pool->getObject(i);
             EXPECT_TRUE(server.reserve(pooled(), 99, cAIPoolObjectServer::RESERVE_KEEP));
             EXPECT_FALSE(server.reserve(pooled(), 99, cAIPoolObjectServer::RESERVE_REFUSE));
             EXPECT_EQ(pool->getPoolSize(), 8u);
             ASSERT_TRUE(server.reserve(pooled(), 4, cAIPoolObjectServer::RESERVE_GROW));
             EXPECT_EQ(pool->getPoolSize(), 12u);
             EXPECT_EQ(pool->getUseSize(), 3u);
             for (uint32_t i = 0; i < 8; ++i)
                 EXPECT_EQ(pool->getObject(i), kept[i]);
             expectConsistent(*pool);
             EXPECT_EQ(cTestPooled::sLive, 12);
             EXPECT_EQ(server.getFirstPool(), pool);
             EXPECT_EQ(pool->getNext(), nullptr);
         }},
        {"a pool rebuilt with objects out deletes them all",
         [] {
             cAIPoolObjectServer server;
             ASSERT_TRUE(server.reserve(pooled(), 4, 0));
             server.take(pooled());
             server.take(pooled());
             ASSERT_TRUE(server.reserve(pooled(), 2, cAIPoolObjectServer::RESERVE_REBUILD));
             EXPECT_EQ(cTestPooled::sLive, 2);
             EXPECT_EQ(server.findPool(pooled())->getUseSize(), 0u);
         }},
        {"an exhausted pool hands out nothing; a class without a pool gets fresh objects",
         [] {
             cAIPoolObjectServer server;
             ASSERT_TRUE(server.reserve(pooled(), 1, 0));
             auto* only = static_cast<cTestPooled*>(server.take(pooled()));
             ASSERT_NE(only, nullptr);
             EXPECT_EQ(only->mTakes, 1);
             EXPECT_EQ(server.take(pooled()), nullptr);
             cAIPoolObject* loose = server.take(&cTestUnpooled::DTI());
             ASSERT_NE(loose, nullptr);
             EXPECT_EQ(loose->getPool(), nullptr);
             cAIPoolObject::release(loose); // deleted (ASan would report a leak)
             cAIPoolObject::release(only);
             EXPECT_EQ(only->mGiveBacks, 1);
             EXPECT_EQ(server.findPool(pooled())->getUseSize(), 0u);
             EXPECT_EQ(server.take(&KxObject::DTI()), nullptr);
         }},
        {"giving back the first of three swaps it with the last one out",
         [] {
             cAIPoolObjectServer server;
             ASSERT_TRUE(server.reserve(pooled(), 4, 0));
             cAIPoolObject* a = server.take(pooled());
             server.take(pooled());
             cAIPoolObject* c = server.take(pooled());
             cAIPoolObject::release(a);
             const cAIPoolObjectServer::Pool* pool = server.findPool(pooled());
             EXPECT_EQ(a->getPoolIndex(), 2u);
             EXPECT_EQ(c->getPoolIndex(), 0u);
             EXPECT_EQ(pool->getUseSize(), 2u);
             expectConsistent(*pool);
             // An object already back is not given back twice.
             cAIPoolObject::release(a);
             EXPECT_EQ(pool->getUseSize(), 2u);
         }},
        {"a queue of four refuses the fifth push and pops in order across the wrap",
         [] {
             cAIPoolObjectServer server;
             ASSERT_TRUE(server.reserve(pooled(), 6, 0));
             cAIQueue queue;
             ASSERT_TRUE(queue.setQueueLength(4));
             std::vector<cAIQueueObject*> objects;
             for (int i = 0; i < 6; ++i)
                 objects.push_back(static_cast<cAIQueueObject*>(server.take(pooled())));
             for (uint32_t i = 0; i < 3; ++i)
                 ASSERT_TRUE(queue.push(objects[i], 10 + i));
             EXPECT_EQ(queue.pop(), objects[0]);
             EXPECT_EQ(queue.pop(), objects[1]);
             for (uint32_t i = 3; i < 6; ++i)
                 ASSERT_TRUE(queue.push(objects[i], 10 + i));
             EXPECT_FALSE(queue.push(objects[1], 99));
             EXPECT_EQ(objects[1]->mTimeStamp, 99u);
             EXPECT_EQ(queue.getStackNum(), 4);
             EXPECT_EQ(queue.front(), objects[2]);
             for (uint32_t i = 2; i < 6; ++i) {
                 cAIQueueObject* popped = queue.pop();
                 EXPECT_EQ(popped, objects[i]);
                 EXPECT_EQ(popped->mTimeStamp, 10 + i);
             }
             EXPECT_EQ(queue.pop(), nullptr);
             EXPECT_EQ(queue.front(), nullptr);
         }},
        {"clearing a queue gives its objects back; a huge ring is refused",
         [] {
             cAIPoolObjectServer server;
             ASSERT_TRUE(server.reserve(pooled(), 2, 0));
             cAIQueue queue;
             ASSERT_TRUE(queue.setQueueLength(2));
             queue.push(static_cast<cAIQueueObject*>(server.take(pooled())), 1);
             queue.push(static_cast<cAIQueueObject*>(server.take(&cTestUnpooled::DTI())), 2);
             queue.clear();
             EXPECT_EQ(server.findPool(pooled())->getUseSize(), 0u);
             EXPECT_EQ(queue.getStackNum(), 0);
             EXPECT_FALSE(queue.setQueueLength(cAIQueue::kMaxLength));
             EXPECT_EQ(queue.getQueueLength(), 0u);
             EXPECT_FALSE(queue.push(static_cast<cAIQueueObject*>(server.take(pooled())), 3));
         }},
        {"a pointer buffer of three: full, compacted in order, reusable, sorted",
         [] {
             cAIPointerBuffer buffer;
             ASSERT_TRUE(buffer.setCapacity(3));
             EXPECT_TRUE(buffer.push(value(30)));
             EXPECT_TRUE(buffer.push(value(10)));
             EXPECT_TRUE(buffer.push(value(20)));
             EXPECT_FALSE(buffer.push(value(40)));
             buffer.getFirstUsed()->mpNext->mpValue = nullptr;
             buffer.compact(); // not marked dirty: nothing moves
             EXPECT_EQ(buffer.getCount(), 3u);
             buffer.mbDirty = true;
             buffer.compact();
             EXPECT_EQ(buffer.getCount(), 2u);
             EXPECT_EQ(buffer.get(0), value(30));
             EXPECT_EQ(buffer.get(1), value(20));
             EXPECT_EQ(buffer.get(2), nullptr);
             EXPECT_TRUE(buffer.push(value(5)));
             buffer.sort(&byValue);
             EXPECT_EQ(buffer.get(0), value(5));
             EXPECT_EQ(buffer.get(1), value(20));
             EXPECT_EQ(buffer.get(2), value(30));
             buffer.reset();
             EXPECT_EQ(buffer.getCount(), 0u);
             EXPECT_TRUE(buffer.push(value(1)));
         }},
        {"entity pointers classify by class and live by unit state",
         [] {
             uModel model;
             uCoord coord;
             cUnit unit;
             cAIQueue plain;
             const struct {
                 KxObject* object;
                 uint32_t type;
             } kinds[] = {{&model, 4}, {&coord, 3}, {&unit, 2}, {&plain, 1}, {nullptr, 0}};
             for (const auto& k : kinds)
                 EXPECT_EQ(cAIEntityPointer(k.object).getType(), k.type);
             cAIEntityPointer given;
             given.set(&model, cAIEntityPointer::TYPE_UNIT); // a given type is kept
             EXPECT_EQ(given.getType(), 2u);
             EXPECT_EQ(given.getModel(), nullptr);

             cAIEntityPointer pointer(&model);
             const struct {
                 uint32_t state;
                 bool alive;
             } states[] = {{cUnit::STATE_NONE, false},
                           {cUnit::STATE_INIT, true},
                           {cUnit::STATE_ACTIVE, true},
                           {cUnit::STATE_DYING, false},
                           {cUnit::STATE_DELETE, false}};
             for (const auto& s : states) {
                 model.setState(s.state);
                 EXPECT_EQ(pointer.isAlive(), s.alive) << s.state;
                 EXPECT_EQ(pointer.getModel(), s.alive ? &model : nullptr) << s.state;
             }
             coord.setState(cUnit::STATE_ACTIVE);
             EXPECT_TRUE(cAIEntityPointer(&coord).isAlive());
             EXPECT_EQ(cAIEntityPointer(&coord).getModel(), nullptr);
             EXPECT_FALSE(cAIEntityPointer(&plain).isAlive());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cTestPooled::sLive = 0;
        c.check();
        EXPECT_EQ(cTestPooled::sLive, 0) << "objects outlived their pools";
    }
}

} // namespace
