#include "engine/network/session/net_record_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"

namespace {

using nNetwork::SearchFilterListPtr;
using nNetwork::SearchKeyListPtr;
using nNetwork::SearchKeyPtr;

std::vector<std::string> names(KxObject& handle)
{
    KxPropertyList list;
    handle.registerProperties(&list);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.getCount(); ++i)
        out.push_back(list.getAt(i)->mName);
    return out;
}

// Element i of an array property, as the tools reach it.
KxObject* element(KxPropertyList& list, const char* name, uint32_t i)
{
    KxProperty* p = list.find(name);
    if (!p)
        return nullptr;
    p->mIndex = i;
    return p->getData();
}

TEST(RecordHandles, UnboundHandlesShowNothing)
{
    for (const KxDTI* type :
         {&SearchKeyPtr::DTI(), &SearchKeyListPtr::DTI(), &nNetwork::SearchFilterPtr::DTI(),
          &SearchFilterListPtr::DTI(), &nNetwork::BinaryPtr::DTI(), &nNetwork::SessionInfoPtr::DTI(),
          &nNetwork::SearchResultPtr::DTI(), &nNetwork::SearchResultListPtr::DTI(), &nNetwork::ScoreOptionPtr::DTI(),
          &nNetwork::UpdaterPtr::DTI()}) {
        KxObject* handle = type->createInstance();
        ASSERT_NE(handle, nullptr) << type->getName();
        EXPECT_TRUE(names(*handle).empty()) << type->getName();
        delete handle;
    }
}

TEST(RecordHandles, KeyListShowsItsFieldsAndEveryKeyInOrder)
{
    SearchKeyList record;
    record.mList[5].Value = 42;
    SearchKeyListPtr handle;
    handle.bind(&record);
    EXPECT_EQ(names(handle), (std::vector<std::string>{"Trace", "Attribute", "GameType", "GameMode", "Num", "mList"}));
    KxPropertyList list;
    handle.registerProperties(&list);
    list.find("GameMode")->setU32(7);
    EXPECT_EQ(record.GameMode, 7u);
    // Key 5 through the array, written back into the record.
    KxObject* key = element(list, "mList", 5);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key, &handle.getKey(5));
    KxPropertyList keyList;
    key->registerProperties(&keyList);
    EXPECT_EQ(names(*key), (std::vector<std::string>{"Type", "Value"}));
    EXPECT_EQ(keyList.find("Value")->getU32(), 42u);
    keyList.find("Type")->setS32(-3);
    EXPECT_EQ(record.mList[5].Type, -3);
    EXPECT_EQ(element(list, "mList", 8), nullptr);
    // Unbinding takes the children along.
    handle.bind(nullptr);
    EXPECT_TRUE(names(handle).empty());
    EXPECT_TRUE(names(handle.getKey(5)).empty());
}

TEST(RecordHandles, FilterShowsItsKeyPartFirst)
{
    SearchFilterList record;
    record.mList[2] = {11, 4, 9, 123};
    SearchFilterListPtr handle;
    handle.bind(&record);
    EXPECT_EQ(names(handle), (std::vector<std::string>{"Trace", "ProcIndex", "Attribute", "GameType", "GameMode",
                                                       "NumUsers", "Num", "mList"}));
    KxPropertyList filter;
    handle.getFilter(2).registerProperties(&filter);
    EXPECT_EQ(names(handle.getFilter(2)), (std::vector<std::string>{"Type", "Value", "Operator", "Target"}));
    EXPECT_EQ(filter.find("Type")->getS32(), 9);
    EXPECT_EQ(filter.find("Value")->getU32(), 123u);
    EXPECT_EQ(filter.find("Operator")->getS32(), 4);
    EXPECT_EQ(filter.find("Target")->getS32(), 11);
    filter.find("Value")->setU32(5);
    EXPECT_EQ(record.mList[2].Value, 5u);
    EXPECT_EQ(record.mList[2].Target, 11);
}

} // namespace

namespace {

TEST(RecordHandles, SessionDescriptionShowsKeysIdAndBinaryData)
{
    LobbyInfo record;
    record.mSessionId.mStamp = 0x1234;
    record.mSessionId.mAddress[0] = 127;
    record.mSessionId.mPort = 3074;
    record.mKeys.GameMode = 9;
    nNetwork::SessionInfoPtr handle;
    EXPECT_TRUE(names(handle).empty());
    handle.bind(&record);
    EXPECT_EQ(names(handle), (std::vector<std::string>{"SEARCH KEY LIST", "NONCE", "IP", "PORT", "mBinary"}));
    KxPropertyList list;
    handle.registerProperties(&list);
    EXPECT_EQ(list.find("NONCE")->getU32(), 0x1234u);
    EXPECT_EQ(list.find("PORT")->getU16(), 3074);
    EXPECT_EQ(list.find("IP")->getCount(), 4u);
    EXPECT_EQ(list.find("SEARCH KEY LIST")->getData(), &handle.getKeys());
    KxPropertyList keys;
    handle.getKeys().registerProperties(&keys);
    EXPECT_EQ(keys.find("GameMode")->getU32(), 9u);
    KxObject* binary = list.find("mBinary")->getData();
    ASSERT_EQ(binary, &handle.getBinary());
    EXPECT_EQ(names(*binary), (std::vector<std::string>{"mpBinary->mBuffer", "mpBinary->mDataLength"}));

    // Setting the block clears what was there first; too much is cut.
    std::memset(record.mBinary.mData, 0xEE, sizeof(record.mBinary.mData));
    handle.getBinary().setBlock("abc", 3);
    EXPECT_EQ(record.mBinary.mSize, 3);
    EXPECT_EQ(std::memcmp(record.mBinary.mData, "abc", 3), 0);
    EXPECT_EQ(record.mBinary.mData[3], 0);
    EXPECT_EQ(record.mBinary.mData[255], 0);
    const std::vector<uint8_t> big(300, 0x5A);
    handle.getBinary().setBlock(big.data(), uint32_t(big.size()));
    EXPECT_EQ(record.mBinary.mSize, 256);
    EXPECT_EQ(record.mBinary.mData[255], 0x5A);
}

} // namespace

namespace {

using nNetwork::SessionDatabase;

TEST(RecordHandles, ResultListCountsAndBindsEachResult)
{
    auto results = std::make_unique<SessionDatabase::SearchResultList>();
    results->mCount = 2;
    std::strcpy(results->mResults[1].mName, "host");
    results->mResults[1].mResponseTime = 85;
    results->mResults[1].mInfo.mSessionId.mPort = 10001;
    nNetwork::SearchResultListPtr handle;
    handle.bind(results.get());
    KxPropertyList list;
    handle.registerProperties(&list);
    KxProperty* p = list.find("SearchResultList");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getCount(), 2u);
    KxObject* result = element(list, "SearchResultList", 1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(names(*result),
              (std::vector<std::string>{"Name", "Rtt", "SEARCH KEY LIST", "NONCE", "IP", "PORT", "mBinary"}));
    KxPropertyList fields;
    result->registerProperties(&fields);
    EXPECT_STREQ(fields.find("Name")->getString(), "host");
    EXPECT_EQ(fields.find("Rtt")->getU64(), 85u);
    EXPECT_EQ(fields.find("PORT")->getU16(), 10001);

    // The count as tools write it: at most 32 kept, a negative one read as none.
    struct Case {
        uint32_t written;
        int32_t stored;
    };
    for (const Case c : {Case{40, 32}, Case{32, 32}, Case{5, 5}, Case{0, 0}}) {
        p->setCount(c.written);
        EXPECT_EQ(results->mCount, c.stored) << c.written;
    }
    results->mCount = -4;
    EXPECT_EQ(p->getCount(), 0u);
}

TEST(RecordHandles, ScoreOptionShowsItsValueAsEveryType)
{
    KxNetScoreOption option;
    option.mKind = 4;
    option.mValue[0] = 0x01;
    nNetwork::ScoreOptionPtr handle;
    handle.bind(&option);
    EXPECT_EQ(names(handle),
              (std::vector<std::string>{"Kind", "Int8", "Int16", "Int32", "Int64", "Float32", "Float64", "Time"}));
    KxPropertyList list;
    handle.registerProperties(&list);
    EXPECT_EQ(list.find("Kind")->getBool(), 4);
    EXPECT_EQ(list.find("Int8")->getAsInt(), 1);
    EXPECT_EQ(list.find("Int16")->getAsInt(), 1);
    EXPECT_EQ(list.find("Int32")->getS32(), 1);
    EXPECT_EQ(list.find("Int64")->getS64(), 1);
    EXPECT_EQ(list.find("Time")->getU64(), 1u);
    // A wider write fills all its bytes; a narrower one leaves the rest.
    list.find("Int64")->setS64(-1);
    list.find("Int16")->setAsInt(0x1234);
    EXPECT_EQ(list.find("Time")->getU64(), 0xFFFFFFFFFFFF1234u);
    list.find("Float64")->setF64(2.5);
    EXPECT_EQ(handle.getFloat64(), 2.5);
}

TEST(RecordHandles, UpdaterShowsItsFieldsIdAndOptions)
{
    auto update = std::make_unique<KxNetScoreUpdate>();
    update->mBoard = 3;
    update->mValue = -7;
    update->mOptions[6].mKind = 5;
    const float f = 1.5f;
    std::memcpy(update->mOptions[6].mValue, &f, sizeof(f));
    nNetwork::UpdaterPtr handle;
    handle.bind(update.get());
    EXPECT_EQ(names(handle),
              (std::vector<std::string>{"BoardId", "UniqueId", "Value", "OptionNum", "mScoreOptionPtr"}));
    KxPropertyList list;
    handle.registerProperties(&list);
    EXPECT_EQ(list.find("BoardId")->getS32(), 3);
    EXPECT_EQ(list.find("Value")->getS64(), -7);
    EXPECT_EQ(list.find("UniqueId")->getData(), &update->mUniqueId);
    KxObject* option = element(list, "mScoreOptionPtr", 6);
    ASSERT_EQ(option, &handle.getOption(6));
    KxPropertyList fields;
    option->registerProperties(&fields);
    EXPECT_EQ(fields.find("Float32")->getF32(), 1.5f);
    handle.bind(nullptr);
    EXPECT_TRUE(names(handle.getOption(6)).empty());
}

} // namespace
