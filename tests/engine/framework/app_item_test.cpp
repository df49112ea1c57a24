#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/io/registry.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/app_item.h"
#include "tests/platform/temp_folder.h"

namespace {

// A system-like owner of settings, with the callbacks items may ask.
class SettingsOwner : public KxObject {
public:
    bool getEnabled() const { return mbEnabled; }
    uint32_t getAllowed() const { return mAllowed; }

    bool mVsync = false;
    int32_t mJobThread = 3;
    int32_t mTextureDetail = 1;
    float mMouseSpeed = 1.0f;
    int32_t mNotReal = 7;
    uint8_t mSmallCount = 2;
    bool mbEnabled = true;
    uint32_t mAllowed = 0xFFFFFFFF;
};

bool enabled(KxObject* owner)
{
    return static_cast<SettingsOwner*>(owner)->getEnabled();
}

uint32_t allowedMask(KxObject* owner)
{
    return static_cast<SettingsOwner*>(owner)->getAllowed();
}

const sApp::EnumValue kTextureDetail[] = {
    {"HIGHEST", 0}, {"HIGH", 1}, {"MEDIUM", 2}, {"LOW", 3}, {"LOWEST", 4}, {nullptr, 0},
};

using P = KxProperty;

// The application (headless, never created) as the item table's owner,
// and a settings file of the test's own.
class ConfigItems : public testing::Test {
protected:
    ConfigItems() : mApp("test --headless")
    {
        mSavedPath = KxRegistry::getInstance().getPath();
        KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, (mFolder / "config.ini").c_str(), false);
    }
    ~ConfigItems() override { KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, mSavedPath.c_str(), false); }

    sApp::Item* last() { return mApp.getItem(mApp.getItemCount() - 1); }

    sApp::Item* addVsync(sApp::EnableFn enable = nullptr)
    {
        EXPECT_TRUE(
            mApp.addSwitchItem(sApp::GROUP_DISPLAY, P::member<P::TYPE_BOOL>(&mOwner, "VSYNC", mOwner.mVsync), enable));
        return last();
    }
    sApp::Item* addJobThread(sApp::EnableFn enable = nullptr)
    {
        EXPECT_TRUE(mApp.addIntItem(sApp::GROUP_CPU, P::member<P::TYPE_S32>(&mOwner, "JobThread", mOwner.mJobThread), 1,
                                    8, enable));
        return last();
    }
    sApp::Item* addTextureDetail(sApp::MaskFn mask = nullptr, sApp::EnableFn enable = nullptr)
    {
        EXPECT_TRUE(mApp.addEnumItem(sApp::GROUP_GRAPHICS,
                                     P::member<P::TYPE_S32>(&mOwner, "TextureDetail", mOwner.mTextureDetail),
                                     kTextureDetail, mask, enable));
        return last();
    }
    sApp::Item* addMouseSpeed(sApp::EnableFn enable = nullptr)
    {
        EXPECT_TRUE(mApp.addRealItem(sApp::GROUP_GAME,
                                     P::member<P::TYPE_F32>(&mOwner, "MouseBaseSpeed", mOwner.mMouseSpeed), 0.1f, 8.0f,
                                     enable));
        return last();
    }

    std::string valueText(const sApp::Item* item)
    {
        char text[sApp::Item::kValueTextSize];
        item->getValueText(text);
        return text;
    }

    TempFolder mFolder;
    std::string mSavedPath;
    SettingsOwner mOwner;
    sApp mApp;
};

TEST_F(ConfigItems, SwitchTextTurnsItOnOrOff)
{
    sApp::Item* item = addVsync();
    const struct {
        const char* text;
        bool before;
        bool after;
    } cases[] = {
        {"ON", false, true},  {"on", false, true},  {"TRUE", false, true},  {"true", false, true},
        {"OFF", true, false}, {"off", true, false}, {"FALSE", true, false}, {"False", true, false},
        {"2", false, true},   {"-1", false, true},  {"0", true, false},     {"abc", true, false},
        {"", true, false},
    };
    for (const auto& c : cases) {
        mOwner.mVsync = c.before;
        item->setValueText(c.text);
        EXPECT_EQ(mOwner.mVsync, c.after) << '"' << c.text << '"';
    }
}

TEST_F(ConfigItems, IntegerTextWithinTheRangeIsTaken)
{
    sApp::Item* item = addJobThread();
    const struct {
        const char* text;
        int32_t after;
    } cases[] = {
        {"4", 4},  {"1", 1},   {"8", 8},    {"0", 3},  {"9", 3},
        {"-2", 3}, {"abc", 3}, {"5xyz", 5}, {" 6", 6}, {"99999999999", 3},
    };
    for (const auto& c : cases) {
        mOwner.mJobThread = 3;
        item->setValueText(c.text);
        EXPECT_EQ(mOwner.mJobThread, c.after) << '"' << c.text << '"';
    }
}

TEST_F(ConfigItems, EnumerationTextPicksTheRowByName)
{
    sApp::Item* item = addTextureDetail();
    const struct {
        const char* text;
        int32_t after;
    } cases[] = {
        {"medium", 2}, {"HIGHEST", 0}, {"Lowest", 4}, {"5", 1}, {"2", 1}, {"Unknown", 1}, {"", 1}, {"MEDIUMX", 1},
    };
    for (const auto& c : cases) {
        mOwner.mTextureDetail = 1;
        item->setValueText(c.text);
        EXPECT_EQ(mOwner.mTextureDetail, c.after) << '"' << c.text << '"';
    }
}

TEST_F(ConfigItems, EnumerationOutsideTheAllowedMaskIsRefused)
{
    sApp::Item* item = addTextureDetail(allowedMask);
    mOwner.mAllowed = (1u << 0) | (1u << 2);
    mOwner.mTextureDetail = 0;
    item->setValueText("HIGH");
    EXPECT_EQ(mOwner.mTextureDetail, 0);
    item->setValueText("MEDIUM");
    EXPECT_EQ(mOwner.mTextureDetail, 2);
    EXPECT_FALSE(item->isValidValue(1));
    EXPECT_TRUE(item->isValidValue(2));
    // Values the mask cannot hold are never allowed by it.
    EXPECT_FALSE(item->isValidValue(-1));
    EXPECT_FALSE(item->isValidValue(40));
}

TEST_F(ConfigItems, RealTextWithinTheRangeIsTaken)
{
    sApp::Item* item = addMouseSpeed();
    const struct {
        const char* text;
        float after;
    } cases[] = {
        {"0.5", 0.5f}, {"8", 8.0f},   {"0.1", 0.1f},  {"9", 1.0f},      {"0", 1.0f},
        {"abc", 1.0f}, {"nan", 1.0f}, {"-inf", 1.0f}, {"2.25x", 2.25f},
    };
    for (const auto& c : cases) {
        mOwner.mMouseSpeed = 1.0f;
        item->setValueText(c.text);
        EXPECT_FLOAT_EQ(mOwner.mMouseSpeed, c.after) << '"' << c.text << '"';
    }
}

TEST_F(ConfigItems, RealItemOverANonRealMemberTakesNothing)
{
    ASSERT_TRUE(mApp.addRealItem(sApp::GROUP_GAME, P::member<P::TYPE_S32>(&mOwner, "NotReal", mOwner.mNotReal), 0.0f,
                                 100.0f, nullptr));
    last()->setValueText("5");
    EXPECT_EQ(mOwner.mNotReal, 7);
}

TEST_F(ConfigItems, EnableCallbackRefusesEveryKind)
{
    sApp::Item* vsync = addVsync(enabled);
    sApp::Item* jobs = addJobThread(enabled);
    sApp::Item* detail = addTextureDetail(nullptr, enabled);
    sApp::Item* speed = addMouseSpeed(enabled);

    mOwner.mbEnabled = false;
    vsync->setValueText("ON");
    jobs->setValueText("5");
    detail->setValueText("LOW");
    speed->setValueText("2.0");
    EXPECT_FALSE(mOwner.mVsync);
    EXPECT_EQ(mOwner.mJobThread, 3);
    EXPECT_EQ(mOwner.mTextureDetail, 1);
    EXPECT_FLOAT_EQ(mOwner.mMouseSpeed, 1.0f);
    EXPECT_FALSE(jobs->isValidValue(5));

    mOwner.mbEnabled = true;
    vsync->setValueText("ON");
    jobs->setValueText("5");
    detail->setValueText("LOW");
    speed->setValueText("2.0");
    EXPECT_TRUE(mOwner.mVsync);
    EXPECT_EQ(mOwner.mJobThread, 5);
    EXPECT_EQ(mOwner.mTextureDetail, 3);
    EXPECT_FLOAT_EQ(mOwner.mMouseSpeed, 2.0f);
}

TEST_F(ConfigItems, ValueTextOfEveryKind)
{
    sApp::Item* vsync = addVsync();
    sApp::Item* jobs = addJobThread();
    sApp::Item* detail = addTextureDetail();
    sApp::Item* speed = addMouseSpeed();

    mOwner.mVsync = true;
    mOwner.mJobThread = -12;
    mOwner.mTextureDetail = 4;
    mOwner.mMouseSpeed = 0.5f;
    EXPECT_EQ(valueText(vsync), "ON");
    EXPECT_EQ(valueText(jobs), "-12");
    EXPECT_EQ(valueText(detail), "LOWEST");
    EXPECT_EQ(valueText(speed), "0.500000");

    mOwner.mVsync = false;
    mOwner.mTextureDetail = 9;
    mOwner.mMouseSpeed = -3.0e38f;
    EXPECT_EQ(valueText(vsync), "OFF");
    EXPECT_EQ(valueText(detail), "Unknown");
    EXPECT_EQ(valueText(speed).substr(0, 4), "-300");
    // The text of a value missing from the table reads back as nothing.
    detail->setValueText(valueText(detail).c_str());
    EXPECT_EQ(mOwner.mTextureDetail, 9);
}

TEST_F(ConfigItems, NarrowIntegerMembersConvert)
{
    ASSERT_TRUE(
        mApp.addIntItem(sApp::GROUP_ETC, P::member<P::TYPE_U8>(&mOwner, "Small", mOwner.mSmallCount), 0, 200, nullptr));
    last()->setValueText("150");
    EXPECT_EQ(mOwner.mSmallCount, 150);
    EXPECT_EQ(valueText(last()), "150");
}

TEST_F(ConfigItems, TheTwoHundredFiftySeventhRegistrationIsRefused)
{
    for (uint32_t i = 0; i < sApp::kMaxItems; ++i)
        ASSERT_TRUE(
            mApp.addSwitchItem(sApp::GROUP_ETC, P::member<P::TYPE_BOOL>(&mOwner, "Flag", mOwner.mVsync), nullptr))
            << i;
    EXPECT_FALSE(mApp.addSwitchItem(sApp::GROUP_ETC, P::member<P::TYPE_BOOL>(&mOwner, "Flag", mOwner.mVsync), nullptr));
    EXPECT_FALSE(
        mApp.addIntItem(sApp::GROUP_ETC, P::member<P::TYPE_S32>(&mOwner, "J", mOwner.mJobThread), 0, 1, nullptr));
    EXPECT_EQ(mApp.addItem(sApp::Item::KIND_INT, sApp::GROUP_ETC,
                           P::member<P::TYPE_S32>(&mOwner, "J", mOwner.mJobThread), nullptr),
              nullptr);
    EXPECT_EQ(mApp.getItemCount(), sApp::kMaxItems);
    EXPECT_EQ(mApp.getItem(sApp::kMaxItems), nullptr);
}

TEST_F(ConfigItems, FindItemMatchesNameWithoutCaseWithinTheGroups)
{
    addVsync();
    addJobThread();
    EXPECT_EQ(mApp.findItem("jobthread", sApp::GROUP_CPU), 1);
    EXPECT_EQ(mApp.findItem("VSYNC", sApp::GROUP_ALL), 0);
    EXPECT_EQ(mApp.findItem("VSYNC", sApp::GROUP_CPU), -1);
    EXPECT_EQ(mApp.findItem("VSYNC2", sApp::GROUP_ALL), -1);
}

TEST_F(ConfigItems, SaveWritesEveryItemUnderEachOfItsSections)
{
    addVsync();
    addJobThread();
    addTextureDetail();
    addMouseSpeed();
    ASSERT_TRUE(mApp.addSwitchItem(sApp::GROUP_GAME | sApp::GROUP_ETC,
                                   P::member<P::TYPE_BOOL>(&mOwner, "Twice", mOwner.mVsync), nullptr));
    mOwner.mVsync = true;
    mApp.saveConfig();

    // Sections appear in the group order, items in registration order.
    EXPECT_EQ(readBytes(mFolder / "config.ini"), "[GAME]\r\n"
                                                 "MouseBaseSpeed=1.000000\r\n"
                                                 "Twice=ON\r\n"
                                                 "[GRAPHICS]\r\n"
                                                 "TextureDetail=HIGH\r\n"
                                                 "[DISPLAY]\r\n"
                                                 "VSYNC=ON\r\n"
                                                 "[ETC]\r\n"
                                                 "Twice=ON\r\n"
                                                 "[CPU]\r\n"
                                                 "JobThread=3\r\n");
}

TEST_F(ConfigItems, LoadReadsTheGroupsAskedFor)
{
    addVsync();
    addJobThread();
    addTextureDetail();
    addMouseSpeed();
    writeBytes(mFolder / "config.ini", "[DISPLAY]\nVSYNC=ON\n[CPU]\nJobThread=6\n[GRAPHICS]\nTextureDetail=LOW\n"
                                       "[GAME]\nMouseBaseSpeed=9\n");

    mApp.loadConfig(sApp::GROUP_CPU);
    EXPECT_EQ(mOwner.mJobThread, 6);
    EXPECT_FALSE(mOwner.mVsync);

    mApp.loadConfig(sApp::GROUP_ALL);
    EXPECT_TRUE(mOwner.mVsync);
    EXPECT_EQ(mOwner.mTextureDetail, 3);
    // Out of range in the file: the owner's value stays.
    EXPECT_FLOAT_EQ(mOwner.mMouseSpeed, 1.0f);
}

TEST_F(ConfigItems, MissingFileLeavesTheOwnersValues)
{
    addJobThread();
    addTextureDetail();
    mOwner.mJobThread = 7;
    mOwner.mTextureDetail = 9; // not in the table: written "Unknown", read back as nothing
    mApp.loadConfig(sApp::GROUP_ALL);
    EXPECT_EQ(mOwner.mJobThread, 7);
    EXPECT_EQ(mOwner.mTextureDetail, 9);
}

TEST_F(ConfigItems, PropertiesGoThroughTheItemRules)
{
    addMouseSpeed();
    addVsync();
    addJobThread();
    KxPropertyList list;
    mApp.registerProperties(&list);

    // Group order: GAME, DISPLAY, CPU; then the application's own two.
    ASSERT_EQ(list.getCount(), 5u);
    const char* names[] = {"MouseBaseSpeed", "VSYNC", "JobThread", "mLanguage", "mBackgroundMove"};
    const uint16_t types[] = {P::TYPE_F32, P::TYPE_BOOL, P::TYPE_S32, P::TYPE_S32, P::TYPE_BOOL};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(list.getAt(i)->mName, names[i]);
        EXPECT_EQ(list.getAt(i)->mType, types[i]) << names[i];
    }

    KxProperty* jobs = list.find("JobThread");
    jobs->setS32(0);
    EXPECT_EQ(mOwner.mJobThread, 3);
    jobs->setS32(5);
    EXPECT_EQ(mOwner.mJobThread, 5);
    EXPECT_EQ(jobs->getS32(), 5);
    list.find("MouseBaseSpeed")->setF32(20.0f);
    EXPECT_FLOAT_EQ(mOwner.mMouseSpeed, 1.0f);
    list.find("VSYNC")->setBool(1);
    EXPECT_TRUE(mOwner.mVsync);
    EXPECT_EQ(list.find("mLanguage")->getS32(), sApp::kLanguageUnknown);
    list.find("mBackgroundMove")->setBool(1);
    EXPECT_TRUE(mApp.getBackgroundMove());
}

TEST_F(ConfigItems, EnumerationMenuShowsTheNameAndOneActionPerRow)
{
    addTextureDetail(allowedMask);
    addVsync();
    KxPropertyList menu;
    mApp.createMenuProperty(&menu);

    ASSERT_EQ(menu.getCount(), 7u);
    KxProperty* current = menu.getAt(0);
    EXPECT_STREQ(current->mName, "TextureDetail");
    EXPECT_EQ(current->mType, P::TYPE_CSTRING);
    EXPECT_NE(current->mAttr & KX_PROP_READONLY, 0);
    EXPECT_STREQ(current->getString(), "HIGH");
    for (uint32_t row = 0; row < 5; ++row) {
        EXPECT_STREQ(menu.getAt(1 + row)->mName, kTextureDetail[row].name);
        EXPECT_EQ(menu.getAt(1 + row)->mType, P::TYPE_EVENT32);
    }
    EXPECT_STREQ(menu.getAt(6)->mName, "VSYNC");

    menu.getAt(4)->callEvent(); // "LOW"
    EXPECT_EQ(mOwner.mTextureDetail, 3);
    EXPECT_STREQ(current->getString(), "LOW");
    // The action takes the integer path with its rules.
    mOwner.mAllowed = 1u << 3;
    menu.getAt(1)->callEvent();
    EXPECT_EQ(mOwner.mTextureDetail, 3);
}

TEST_F(ConfigItems, GroupTextIsKeptPerGroupAndCut)
{
    mApp.setGroupText(sApp::GROUP_GRAPHICS | sApp::GROUP_DISPLAY, "Adapter");
    EXPECT_STREQ(mApp.getGroupText(1), "Adapter");
    EXPECT_STREQ(mApp.getGroupText(2), "Adapter");
    EXPECT_STREQ(mApp.getGroupText(0), "");
    const std::string longText(600, 'x');
    mApp.setGroupText(sApp::GROUP_JOYPAD, longText.c_str());
    EXPECT_EQ(std::string(mApp.getGroupText(7)), longText.substr(0, sApp::kGroupTextSize - 1));
}

TEST(ConfigGroups, FixedOrderAndBits)
{
    const char* names[] = {"GAME", "GRAPHICS", "DISPLAY", "ETC", "DEVELOP", "SOUNDS", "CPU", "JOYPAD"};
    const uint16_t bits[] = {0x01, 0x02, 0x08, 0x10, 0x20, 0x04, 0x40, 0x80};
    for (uint32_t n = 0; n < sApp::kGroupCount; ++n) {
        EXPECT_STREQ(sApp::getGroupName(n), names[n]);
        EXPECT_EQ(sApp::getGroupBit(n), bits[n]);
    }
    EXPECT_EQ(sApp::getGroupName(8), nullptr);
}

} // namespace
