#include <gtest/gtest.h>

#include "tests/fixtures/sce_writer.h"

namespace {

rScenario* sample()
{
    auto* resource = new rScenario;
    auto* flag = new cScenarioArg_Flag;
    flag->mFlagNo = 1008012;
    flag->mFlagType = cScenarioArg_Flag::FLAG_SCENARIO;
    auto* chp = new cScenarioArg_CHP;
    chp->mRSFNo = 42;
    chp->mbRevive = true;
    auto* message = new cScenarioArg_Message;
    message->mSePos = {1.0f, 2.0f, 3.0f};
    resource->mArray.push(sce_writer::record(4, flag, "flag"));
    resource->mArray.push(sce_writer::record(0, chp, "chp"));
    cScenarioData* mes = sce_writer::record(8, message, "mes");
    mes->getParam()->mTaskType = 3;
    resource->mArray.push(mes);
    resource->mArray.push(sce_writer::record(2));
    return resource;
}

TEST(ScenarioResource, SavedLoadedAndSavedAgainGivesTheSameBytes)
{
    rScenario* original = sample();
    const std::vector<uint8_t> first = sce_writer::bytes(*original);
    ASSERT_FALSE(first.empty());
    auto* loaded = new rScenario;
    ASSERT_TRUE(sce_writer::load(*loaded, first));
    ASSERT_EQ(loaded->mArray.getLength(), 4u);
    const auto* chp = static_cast<cScenarioData*>(loaded->mArray.get(1));
    ASSERT_TRUE(chp->getArg()->isKindOf(&cScenarioArg_CHP::DTI()));
    EXPECT_EQ(static_cast<cScenarioArg_CHP*>(chp->getArg())->mRSFNo, 42u);
    EXPECT_TRUE(static_cast<cScenarioArg_CHP*>(chp->getArg())->mbRevive);
    EXPECT_EQ(chp->getShape()->mFlagA, 1);
    EXPECT_STREQ(chp->mName.getText(), "chp");
    // The load decides the undecided prompt priorities: messages 2, others 1.
    EXPECT_EQ(chp->getParam()->mActBtnScePrio, 1u);
    EXPECT_EQ(static_cast<cScenarioData*>(loaded->mArray.get(2))->getParam()->mActBtnScePrio, 2u);
    // Decided, the bytes stay the same from here on.
    const std::vector<uint8_t> second = sce_writer::bytes(*loaded);
    auto* again = new rScenario;
    ASSERT_TRUE(sce_writer::load(*again, second));
    EXPECT_EQ(sce_writer::bytes(*again), second);
    original->release();
    loaded->release();
    again->release();
}

TEST(ScenarioResource, RefusesCutAndDamagedFiles)
{
    rScenario* original = sample();
    const std::vector<uint8_t> file = sce_writer::bytes(*original);
    original->release();
    // Every cut refuses (or, at most, loads what it holds); nothing crashes.
    for (size_t n = 0; n < file.size(); n += 7) {
        auto* cut = new rScenario;
        EXPECT_FALSE(sce_writer::load(*cut, std::vector<uint8_t>(file.begin(), file.begin() + long(n)))) << n;
        cut->release();
    }
    const struct {
        const char* what;
        size_t offset;
        uint8_t value;
    } damage[] = {{"magic", 0, 'X'}, {"format number", 6, 9}, {"definition count", 16, 0xFF}};
    for (const auto& d : damage) {
        std::vector<uint8_t> bad = file;
        bad[d.offset] = d.value;
        auto* resource = new rScenario;
        EXPECT_FALSE(sce_writer::load(*resource, bad)) << d.what;
        EXPECT_EQ(resource->mArray.getLength(), 0u) << d.what;
        resource->release();
    }
}

} // namespace
