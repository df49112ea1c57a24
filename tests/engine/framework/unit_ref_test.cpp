#include <gtest/gtest.h>

#include "engine/framework/unit_ref.h"
#include "tests/engine/framework/unit_fixture.h"

namespace {

using UnitRef = UnitSystemFixture;

TEST_F(UnitRef, KilledUnitIsForgottenAtTheNextWalkBeforeItIsDeleted)
{
    std::atomic<int>& deleted = newCounter();
    auto* u = new LogUnit(nullptr, "u", &deleted);
    units->addBottom(0, u, 0);
    cUnitRef fresh(u);
    EXPECT_EQ(fresh.getUnit(), u); // state 1 is kept
    frame();
    cUnitRef ref(u);
    EXPECT_EQ(fresh.getUnit(), u);

    u->kill(); // frame N, after its move pass
    EXPECT_EQ(ref.getUnit(), u);
    // Each frame: is the unit gone, and does the reference still hold it?
    for (int i = 0; i < 3; ++i) {
        clock.advanceUs(16667);
        main->move(); // the frame timer ends with the reference walk
        EXPECT_EQ(ref.getUnit(), nullptr) << i;
        EXPECT_EQ(fresh.getUnit(), nullptr) << i;
        units->move();
        units->moveAllVariant();
        units->moveAllWithPost();
    }
    EXPECT_EQ(deleted, 1);
}

TEST_F(UnitRef, SetterRefusesUnitsOutsideTheActiveStates)
{
    auto* u = new LogUnit(nullptr, "u");
    units->addBottom(0, u, 0);
    cUnitRef ref;
    const struct {
        uint32_t state;
        bool taken;
    } cases[] = {{cUnit::STATE_INIT, true},
                 {cUnit::STATE_ACTIVE, true},
                 {cUnit::STATE_DYING, false},
                 {cUnit::STATE_DELETE, false},
                 {cUnit::STATE_NONE, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ref.setUnit(u));
        u->setState(c.state);
        EXPECT_EQ(ref.setUnit(u), c.taken) << c.state;
        EXPECT_EQ(ref.getUnit(), c.taken ? u : nullptr) << c.state;
        u->setState(cUnit::STATE_ACTIVE);
    }
    EXPECT_TRUE(ref.setUnit(nullptr));
    EXPECT_EQ(ref.update(), 0u); // none stays none
    EXPECT_EQ(ref.getUnit(), nullptr);
}

TEST(UnitRefList, RemovalKeepsTheEndsRight)
{
    cUnitRef::List* list = cUnitRef::getList();
    cUnitRef* before = list->getTail();
    {
        cUnitRef only;
        EXPECT_EQ(list->getTail(), &only);
    }
    EXPECT_EQ(list->getTail(), before);

    auto* a = new cUnitRef;
    auto* b = new cUnitRef;
    auto* c = new cUnitRef;
    EXPECT_EQ(a->getNext(), b);
    EXPECT_EQ(c->getPrev(), b);
    delete c; // the tail
    EXPECT_EQ(list->getTail(), b);
    EXPECT_EQ(b->getNext(), nullptr);
    delete b;
    EXPECT_EQ(list->getTail(), a);
    cUnitRef copy(*a); // a copy registers its own node
    EXPECT_EQ(list->getTail(), &copy);
    delete a;
    EXPECT_EQ(copy.getPrev(), before);
    if (!before) {
        EXPECT_EQ(list->getHead(), &copy);
    }
}

} // namespace
