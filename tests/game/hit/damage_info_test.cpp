#include "game/hit/damage_info.h"

#include <gtest/gtest.h>

#include "engine/core/object/object.h"

namespace {

class HitTestStriker : public KxObject {
    KX_DTI_DECLARE(HitTestStriker)
};
KX_DTI_DEFINE(HitTestStriker, KxObject, 0, 0)

// A striker that counts how often it is asked for its type record.
class CountedStriker : public HitTestStriker {
public:
    const KxDTI* getDTI() const override
    {
        ++mAsked;
        return &HitTestStriker::DTI();
    }
    mutable int mAsked = 0;
};

class HitTestOther : public KxObject {
    KX_DTI_DECLARE(HitTestOther)
};
KX_DTI_DEFINE(HitTestOther, KxObject, 0, 0)

constexpr uint32_t kObjectMode = 0;
constexpr uint32_t kClassMode = 1;

class DamageInfoTest : public ::testing::Test {
protected:
    // Fills entry i of the second list.
    void entry(uint32_t i, KxObject* object, const void* part, uint32_t classId)
    {
        info.mHitEntries[1][i] = {object, part, classId, 1.0f, true};
    }

    DamageInfo info;
    CountedStriker striker, sameClass;
    HitTestOther other;
    int partA = 0, partB = 0;
};

TEST_F(DamageInfoTest, EmptyListMatchesNothingAndAsksNoRecord)
{
    // The first list is not the one looked at.
    info.mHitEntries[0][0] = {&striker, &partA, HitTestStriker::DTI().getID(), 1.0f, true};
    for (uint32_t mode : {kObjectMode, kClassMode, 0x8000u})
        EXPECT_FALSE(info.hasHitEntry(&striker, &partA, mode)) << mode;
    EXPECT_EQ(striker.mAsked, 0);
}

TEST_F(DamageInfoTest, ObjectModeMatchesTheSameObjectAndPart)
{
    entry(0, &striker, &partB, 0);
    entry(1, &sameClass, &partA, 0);
    entry(2, &striker, &partA, 0);
    struct Case {
        KxObject* object;
        const void* part;
        bool expected;
    };
    for (const Case& c : {Case{&striker, &partA, true}, Case{&striker, &partB, true}, Case{&sameClass, &partA, true},
                          Case{&sameClass, &partB, false}, Case{&other, &partA, false}, Case{nullptr, &partA, false}})
        EXPECT_EQ(info.hasHitEntry(c.object, c.part, kObjectMode), c.expected);
    EXPECT_EQ(striker.mAsked + sameClass.mAsked, 0);
}

TEST_F(DamageInfoTest, ClassModeMatchesAnyObjectOfTheClass)
{
    // An entry for another class first: the search goes on past it.
    entry(0, &other, &partA, HitTestOther::DTI().getID());
    entry(1, &striker, &partA, HitTestStriker::DTI().getID());
    EXPECT_TRUE(info.hasHitEntry(&sameClass, &partA, kClassMode));
    EXPECT_EQ(sameClass.mAsked, 2) << "asked anew at each entry visited";
    EXPECT_FALSE(info.hasHitEntry(&sameClass, &partB, kClassMode));
    EXPECT_TRUE(info.hasHitEntry(&other, &partA, 0x8000u));
    EXPECT_FALSE(info.hasHitEntry(nullptr, &partA, kClassMode)) << "no object, no class";
}

TEST_F(DamageInfoTest, SearchEndsAtTheFirstFreeEntryOrAfterEight)
{
    entry(0, &striker, &partB, 0);
    entry(2, &striker, &partA, 0); // behind a free entry: never reached
    EXPECT_FALSE(info.hasHitEntry(&striker, &partA, kObjectMode));

    for (uint32_t i = 0; i < DamageInfo::kHitEntryNum; ++i)
        entry(i, &other, &partB, HitTestOther::DTI().getID());
    EXPECT_FALSE(info.hasHitEntry(&striker, &partA, kObjectMode));
    EXPECT_FALSE(info.hasHitEntry(&striker, &partA, kClassMode));
    EXPECT_EQ(striker.mAsked, 8);
    entry(7, &striker, &partA, HitTestStriker::DTI().getID());
    EXPECT_TRUE(info.hasHitEntry(&striker, &partA, kObjectMode));
    EXPECT_TRUE(info.hasHitEntry(&sameClass, &partA, kClassMode));
}

} // namespace
