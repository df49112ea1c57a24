#include "game/game_systems/heap_setup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/base/string.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/memory/default_allocator.h"
#include "engine/core/memory/scalable_allocator.h"
#include "engine/core/object/object_game.h"
#include "engine/framework/core_lifecycle.h"

namespace {

using M = KxMemoryAllocator;

// A game class of each kind of listed name: a listed class, a class under a
// game base, and a nested class of a listed namespace.
class HeapTestUnit : public KxObject_Game<M::UNIT> {
    KX_DTI_DECLARE(HeapTestUnit)
};
KX_DTI_DEFINE(HeapTestUnit, KxObject_Game<M::UNIT>, 0, 0)

class HeapTestGuiThing : public KxObject {
    KX_DTI_DECLARE(HeapTestGuiThing)
};
KX_DTI_DEFINE_RECORD(HeapTestGuiThing, "nGUI::HeapTestGuiThing", KxObject, 0, 0, KxDTIFor<HeapTestGuiThing>)

const char* heapName(uint32_t category)
{
    KxAllocator* a = KxAllocator::getCategoryAllocator(category);
    return a ? a->getName() : "(none)";
}

// The whole start-up and shut-down runs once in this process: categories,
// class list, heaps, the string allocator switch, then destroy all.
TEST(HeapSetup, NamesCategoriesBindsHeapsAndShutsDown)
{
    setupHeapCategories();

    EXPECT_EQ(KxAllocator::getCategoryCount(), 25u);
    const char* const names[] = {"RESOURCE", "SYSTEM", "UNIT", "AREA",       "SOUND",  "PHYSICS",  "NETWORK",
                                 "AI",       "EFFECT", "GUI",  "INSTANCING", "SHADER", "TEST_UNIT"};
    for (uint32_t i = 0; i < std::size(names); ++i)
        EXPECT_STREQ(KxAllocator::getCategoryName(10 + i), names[i]);
    EXPECT_STREQ(KxAllocator::getCategoryName(23), "");

    struct Binding {
        uint32_t category;
        const char* heap;
    };
    const Binding bindings[] = {
        {M::RESOURCE, "\"Resource\""},
        {M::COLLADA, "\"Resource\""},
        {M::COLLISION, "\"Resource\""},
        {M::SHADER, "\"Resource\""},
        {M::GLOBAL, "\"Global\""},
        {M::TEMPORARY, "\"Temp\""},
        {M::SYSTEM, "\"System\""},
        {M::NETWORK, "\"System\""},
        {M::AREA, "\"System\""},
        {M::UNIT, "\"Unit\""},
        {M::EFFECT, "\"Unit\""},
        {M::AI, "\"Unit\""},
        {M::GUI, "\"Unit\""},
        {M::ARRAY, "\"Array/String\""},
        {M::STRING, "\"Array/String\""},
        {M::SOUND, "\"Sound\""},
        {M::PHYSICS, "\"Physics\""},
        {M::DEFAULT, "Default"},
        {M::DEVELOP, "Default"},
        {M::UI, "Default"},
        {M::UNDEFINED, "Default"},
        {M::INSTANCING, "Default"},
        {M::TEST_UNIT, "Default"},
        {23, "Default"},
    };
    for (const Binding& b : bindings)
        EXPECT_STREQ(heapName(b.category), b.heap) << b.category;

    // The System heap has 256-unit spans, the others 2048.
    auto* system = static_cast<KxScalableAllocator*>(KxAllocator::getCategoryAllocator(M::SYSTEM));
    auto* unit = static_cast<KxScalableAllocator*>(KxAllocator::getCategoryAllocator(M::UNIT));
    EXPECT_EQ(system->getSpanUnits(), 256u);
    EXPECT_EQ(unit->getSpanUnits(), 2048u);
    EXPECT_EQ(system->getType(), 3);
    EXPECT_EQ(unit->getSubManagerCount(), 6u);
    EXPECT_EQ(system->getAttr(), 0x06);

    // Classes took the categories of the list.
    struct ClassCase {
        const KxDTI* record;
        uint32_t category;
    };
    const ClassCase classes[] = {
        {&KxAllocator::DTI(), M::DEFAULT},         {&KxScalableAllocator::DTI(), M::DEFAULT},
        {&KxObject_Game<M::UNIT>::DTI(), M::UNIT}, {&KxObject_Game<M::RESOURCE>::DTI(), M::RESOURCE},
        {&HeapTestUnit::DTI(), M::UNIT},           {&HeapTestGuiThing::DTI(), M::GUI},
    };
    for (const ClassCase& c : classes)
        EXPECT_EQ(c.record->getAllocatorIndex(), c.category) << c.record->getName();

    // Objects of a game class live in their category's heap.
    KxAllocator* unitHeap = KxAllocator::getCategoryAllocator(M::UNIT);
    const uint32_t before = unitHeap->getUsedSize();
    KxObject* object = HeapTestUnit::DTI().createInstance();
    ASSERT_NE(object, nullptr);
    EXPECT_GT(unitHeap->getUsedSize(), before);
    delete object;
    EXPECT_EQ(unitHeap->getUsedSize(), before);

    // New strings come from the STRING heap.
    EXPECT_EQ(KxString::getAllocator(), KxAllocator::getCategoryAllocator(M::STRING));
    KxAllocator* stringHeap = KxString::getAllocator();
    const uint32_t stringBefore = stringHeap->getUsedSize();
    {
        KxString text("shared text");
        EXPECT_GT(stringHeap->getUsedSize(), stringBefore);
    }
    EXPECT_EQ(stringHeap->getUsedSize(), stringBefore);

    KxString::setAllocator(nullptr);
    finalizeEngineCore();
    EXPECT_EQ(KxAllocator::getRegisteredCount(), 1u);
    EXPECT_EQ(KxAllocator::getCategoryAllocator(M::UNIT), nullptr);

    // The binary's later tests allocate game objects again: every category
    // back on the default allocator, the one left.
    for (uint32_t category = 0; category < KxAllocator::getCategoryCount(); ++category)
        KxAllocator::setCategoryAllocator(category, KxAllocator::getRegistered(0));
}

} // namespace
