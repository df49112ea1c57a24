#include "engine/ai/system/ai_point_evaluater_list.h"

#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "tests/engine/core/serial/qfs_test_files.h"

// A game filter and evaluator with members of their own.
class cPelTestRangeFilter : public nAIPositionPick::PointFilter {
    KX_DTI_DECLARE(cPelTestRangeFilter)

public:
    void registerProperties(KxPropertyList* list) override
    {
        PointFilter::registerProperties(list);
        list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mRange", mRange));
    }
    float mRange = 0.0f;
};
KX_DTI_DEFINE(cPelTestRangeFilter, nAIPositionPick::PointFilter, 0, 0)

class cPelTestDistanceEvaluater : public nAIPositionPick::PointEvaluater {
    KX_DTI_DECLARE(cPelTestDistanceEvaluater)
};
KX_DTI_DEFINE(cPelTestDistanceEvaluater, nAIPositionPick::PointEvaluater, 0, 0)

namespace {

using qfs_test::Bytes;
using qfs_test::ByteStream;

void fill(rAIPointEvaluaterList& source)
{
    ASSERT_TRUE(source.mFilter.resize(2));
    auto* near = new cPelTestRangeFilter;
    near->mRange = 12.5f;
    near->mIsEnable = true;
    near->setName("near");
    source.mFilter.set(0, near);
    source.mFilter.set(1, new cPelTestRangeFilter);
    ASSERT_TRUE(source.mEvaluater.resize(1));
    auto* distance = new cPelTestDistanceEvaluater;
    distance->mWeight = -3;
    distance->mIsEnable = true;
    source.mEvaluater.set(0, distance);
}

TEST(AIPointEvaluaterList, LoadsFiltersAndEvaluatorsWrittenByTheObjectWriter)
{
    rAIPointEvaluaterList source;
    fill(source);
    const Bytes bytes = qfs_test::saveBytes(&source, rAIPointEvaluaterList::kFormat);
    ASSERT_FALSE(bytes.empty());

    rAIPointEvaluaterList loaded;
    EXPECT_EQ(loaded.getAttr(), 0x12u);
    EXPECT_STREQ(loaded.getExtension(), "pel");
    ByteStream stream(bytes);
    ASSERT_TRUE(loaded.load(stream.stream()));
    ASSERT_EQ(loaded.mFilter.getNum(), 2u);
    auto* near = static_cast<cPelTestRangeFilter*>(loaded.mFilter.get(0)->castTo(&cPelTestRangeFilter::DTI()));
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->mRange, 12.5f);
    EXPECT_TRUE(near->mIsEnable);
    EXPECT_STREQ(near->getName(), "near");
    EXPECT_STREQ(loaded.mFilter.get(1)->getName(), "cPelTestRangeFilter");
    ASSERT_EQ(loaded.mEvaluater.getNum(), 1u);
    EXPECT_EQ(loaded.mEvaluater.get(0)->mWeight, -3);
    EXPECT_TRUE(loaded.mEvaluater.get(0)->isKindOf(&cPelTestDistanceEvaluater::DTI()));
    EXPECT_FALSE(loaded.save(stream.stream()));
}

TEST(AIPointEvaluaterList, AnObjectReachedTwiceOrAForeignFileRefusesTheLoad)
{
    rAIPointEvaluaterList source;
    fill(source);
    nAIPositionPick::PointFilter* second = source.mFilter.take(1);
    source.mFilter.set(1, source.mFilter.get(0));
    const Bytes shared = qfs_test::saveBytes(&source, rAIPointEvaluaterList::kFormat);
    source.mFilter.take(1);
    source.mFilter.set(1, second);
    ASSERT_FALSE(shared.empty());

    rAIPointEvaluaterList loaded;
    ByteStream stream(shared);
    EXPECT_FALSE(loaded.load(stream.stream()));
    EXPECT_EQ(loaded.mFilter.getNum(), 0u);
    EXPECT_EQ(loaded.mEvaluater.getNum(), 0u);

    const Bytes bytes = qfs_test::saveBytes(&source, rAIPointEvaluaterList::kFormat);
    for (size_t size = 0; size < bytes.size(); ++size) {
        rAIPointEvaluaterList cut;
        ByteStream part(Bytes(bytes.begin(), bytes.begin() + long(size)));
        cut.load(part.stream());
    }
    ByteStream other(qfs_test::saveBytes(&source, 2));
    EXPECT_FALSE(loaded.load(other.stream()));
}

TEST(AIPointEvaluaterList, ListsResizeThroughTheirReflectedEntries)
{
    rAIPointEvaluaterList resource;
    fill(resource);
    KxPropertyList list;
    resource.registerProperties(&list);
    KxProperty* filters = list.find("mFilter");
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(filters->mAttr, 0x00A0);
    filters->mIndex = 1;
    auto* replacement = new cPelTestRangeFilter;
    filters->setData(replacement);
    EXPECT_EQ(resource.mFilter.get(1), replacement);
    // An evaluator is no filter.
    cPelTestDistanceEvaluater wrong;
    filters->setData(&wrong);
    EXPECT_EQ(resource.mFilter.get(1), replacement);
    filters->setCount(5);
    EXPECT_EQ(resource.mFilter.getNum(), 5u);
    EXPECT_EQ(resource.mFilter.get(0), nullptr);
    resource.clearLists();
    EXPECT_EQ(resource.mEvaluater.getNum(), 0u);
}

} // namespace
