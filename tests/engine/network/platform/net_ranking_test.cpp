#include "engine/network/platform/net_ranking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_user.h"
#include "tests/engine/network/platform/net_fixture.h"

namespace {

using platform::online::FakeClient;

struct Heard final : KxNetRankingListener {
    void onRankingEnded() override { events.push_back("ended"); }
    void onRankingFailed(const KxNetError& e) override { events.push_back("failed " + hex(e)); }
    void onUploadDone(uint32_t) override { events.push_back("uploaded"); }
    void onUploadFailed(uint32_t, const KxNetError& e) override { events.push_back("upload failed " + hex(e)); }
    void onDownloadDone(uint32_t, const KxNetRanking& r) override
    {
        list = r.getScoreList();
        events.push_back("downloaded " + std::to_string(list.mCount));
    }
    void onDownloadFailed(uint32_t, const KxNetError& e) override { events.push_back("download failed " + hex(e)); }
    void onAttachmentDone(uint32_t, const KxNetRankingAttachment& a) override
    {
        events.push_back("attachment " + std::string(static_cast<const char*>(a.mpBuffer), a.mSize));
    }
    void onAttachmentFailed(uint32_t, const KxNetError& e) override { events.push_back("attachment failed " + hex(e)); }
    static std::string hex(const KxNetError& e)
    {
        char text[24];
        std::snprintf(text, sizeof(text), "%08X/%d", uint32_t(e.mNo), e.mCause);
        return text;
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    std::vector<std::string> events;
    KxNetRanking::ScoreList list;
};

KxNetRankingUpload record(int32_t board, int32_t score)
{
    KxNetRankingUpload r;
    std::memset(&r, 0, sizeof(r));
    r.mBoard = board;
    r.mScore = score;
    return r;
}

template <class T>
void setOption(KxNetRankingUpload& r, int32_t i, uint8_t kind, T value)
{
    r.mOptions[i].mKind = kind;
    std::memcpy(r.mOptions[i].mValue, &value, sizeof(T));
    r.mOptionNum = std::max(r.mOptionNum, i + 1);
}

struct KxNetRankingTest : kxtest::NetFixture {
    KxNetRankingTest() : user(core.createUser(0, kNetServicePlatform, 0))
    {
        FakeClient::clearLeaderboards();
        core.getPlatform()->setLeaderboardNaming(0, "SteamLeaderBoard%d", nullptr);
        FakeClient::addLeaderboard("SteamLeaderBoard1");
        ranking.reset(core.createRanking(user.get()));
        ranking->setListener(&heard);
    }
    ~KxNetRankingTest() override
    {
        ranking->clearListener();
        ranking.reset();
        FakeClient::clearLeaderboards();
    }
    // Pumps results and steps until the ranking has no request left.
    void settle()
    {
        for (int i = 0; i < 50 && ranking->getQueue().hasTasks(); ++i) {
            client.runCallbacks();
            ranking->update();
        }
    }

    KxNetCore core;
    std::unique_ptr<KxNetUser> user;
    std::unique_ptr<KxNetRanking> ranking;
    Heard heard;
};

TEST_F(KxNetRankingTest, UploadSkipsARecordWhoseBoardIsMissing)
{
    const KxNetRankingUpload records[2] = {record(1, 500), record(2, 900)};
    uint32_t sequence = 0;
    ranking->uploadScores(&sequence, records, 2);
    EXPECT_NE(sequence, 0u);
    settle();
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"uploaded"}));
    const auto entries = FakeClient::getLeaderboardEntries("SteamLeaderBoard1");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].score, 500);
    EXPECT_EQ(entries[0].user, client.getId());
}

TEST_F(KxNetRankingTest, OptionsSurviveTheRoundTrip)
{
    KxNetRankingUpload r = record(1, 7);
    setOption<int32_t>(r, 0, 3, -1);
    setOption<int64_t>(r, 1, 4, -1);
    setOption<float>(r, 2, 5, 2.0f);
    ranking->uploadScores(nullptr, &r, 1);
    settle();
    const auto entries = FakeClient::getLeaderboardEntries("SteamLeaderBoard1");
    ASSERT_EQ(entries.size(), 1u);
    // Kinds packed from bit 4 up, last option lowest; then high and low words.
    EXPECT_EQ(entries[0].details, (std::vector<int32_t>{(3 << 12) | (4 << 8) | (5 << 4), -1, -1, -1, -1, 0, 2}));

    ranking->downloadRange(nullptr, 1, 1, 10);
    settle();
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"uploaded", "downloaded 1"}));
    const KxNetRanking::Score& s = heard.list.mScores[0];
    EXPECT_EQ(s.getScore(), 7);
    EXPECT_EQ(s.getRank(), 1);
    EXPECT_EQ(s.mOptionNum, 0); // downloads leave it
    EXPECT_EQ(s.getOption(0)->mKind, 3);
    EXPECT_EQ(s.getOption(0)->mInt64, -1);
    EXPECT_EQ(s.getOption(1)->mKind, 4);
    EXPECT_EQ(s.getOption(1)->mInt64, -1);
    EXPECT_EQ(s.getOption(2)->mKind, 5);
    float f;
    std::memcpy(&f, &s.getOption(2)->mInt64, sizeof(f));
    EXPECT_EQ(f, 2.0f);
    EXPECT_EQ(s.getOption(3)->mKind, 0);
    EXPECT_EQ(s.getOption(8), nullptr);
}

TEST_F(KxNetRankingTest, RangeDownloadAsksForAtMostOneHundred)
{
    struct Case {
        int32_t start, end;
        std::pair<int32_t, int32_t> asked;
    };
    for (const Case& c : {Case{1, 500, {1, 100}}, Case{450, 500, {450, 500}}, Case{10, 20, {10, 20}}}) {
        ranking->downloadRange(nullptr, 1, c.start, c.end);
        settle();
        EXPECT_EQ(client.getDownloadRequests().back(), c.asked) << c.start << "-" << c.end;
    }
    // A board that does not exist finishes with an empty list.
    ranking->downloadRange(nullptr, 9, 1, 10);
    settle();
    EXPECT_EQ(heard.take().back(), "downloaded 0");
}

TEST_F(KxNetRankingTest, UserDownloadWaitsForARunningRangeDownload)
{
    std::vector<FakeClient::BoardEntry> rows;
    for (uint64_t u = 1; u <= 3; ++u)
        rows.push_back({FakeClient::userIdFor(u), int32_t(100 * u), {}, 0});
    FakeClient::setLeaderboardEntries("SteamLeaderBoard1", rows);
    KxNetUniqueId ids[2];
    ids[0].setPlatformUser(FakeClient::userIdFor(3));
    ids[1].setPlatformUser(FakeClient::userIdFor(1));
    ranking->downloadRange(nullptr, 1, 1, 10);
    ranking->downloadUsers(nullptr, 1, ids, 2);
    ranking->update(); // the range download waits for its board
    EXPECT_EQ(ranking->getQueue().at(0)->status(), KxNetTask::STATUS_RUNNING);
    EXPECT_EQ(ranking->getQueue().at(1)->status(), KxNetTask::STATUS_WAITING);
    settle();
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"downloaded 3", "downloaded 2"}));
    EXPECT_EQ(heard.list.mScores[0].getRank(), 1);
    EXPECT_EQ(heard.list.mScores[1].getRank(), 3);
    EXPECT_EQ(heard.list.mBoardSize, 3);
}

TEST_F(KxNetRankingTest, SortOrdersByRank)
{
    std::vector<FakeClient::BoardEntry> rows;
    for (int32_t score : {10, 30, 20})
        rows.push_back({FakeClient::userIdFor(uint32_t(score)), score, {}, 0});
    FakeClient::setLeaderboardEntries("SteamLeaderBoard1", rows);
    KxNetUniqueId ids[3];
    for (int i = 0; i < 3; ++i)
        ids[i].setPlatformUser(rows[size_t(i)].user);
    ranking->downloadUsers(nullptr, 1, ids, 3);
    settle();
    auto ranks = [&] {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < ranking->getScoreList().mCount; ++i)
            out.push_back(ranking->getScoreList().getScore(i)->getRank());
        return out;
    };
    ranking->sortScores(2);
    EXPECT_EQ(ranks(), (std::vector<int32_t>{3, 2, 1}));
    ranking->sortScores(1);
    EXPECT_EQ(ranks(), (std::vector<int32_t>{1, 2, 3}));
    ranking->sortScores(0);
    EXPECT_EQ(ranks(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(KxNetRankingTest, DownloadKeepsToItsFields)
{
    // 20 detail words and a long name: 17 words are read, so 8 options.
    std::vector<int32_t> details(20, 0);
    details[0] = 0x33333330;
    details[16] = 77;
    FakeClient::BoardEntry row{FakeClient::userIdFor(9), 5, details, 0};
    FakeClient::setPersonaNameOf(row.user, "A name far longer than thirty-one characters");
    FakeClient::setLeaderboardEntries("SteamLeaderBoard1", {row});
    ranking->downloadRange(nullptr, 1, 1, 1);
    settle();
    const KxNetRanking::Score& s = heard.list.mScores[0];
    EXPECT_EQ(std::string(s.mName), "A name far longer than thirty-o");
    EXPECT_EQ(s.getOption(7)->mKind, 3);
    EXPECT_EQ(s.getOption(7)->mInt64, 77);
}

TEST_F(KxNetRankingTest, AttachmentTravelsWithTheScoreAndNeverPassesTheBuffer)
{
    KxNetRankingUpload r = record(1, 3);
    const char text[] = "replay data";
    r.mpAttachment = text;
    r.mAttachmentSize = int32_t(sizeof(text) - 1);
    ranking->uploadScores(nullptr, &r, 1);
    settle();
    EXPECT_EQ(client.getFile("SteamLeaderBoard1").size(), sizeof(text) - 1);

    KxNetUniqueId me;
    me.setPlatformUser(client.getId());
    char buffer[6] = {'#', '#', '#', '#', '#', '#'};
    ranking->downloadAttachment(nullptr, 1, &me, buffer, 5);
    settle();
    EXPECT_EQ(buffer[5], '#');

    KxNetUniqueId stranger;
    stranger.setPlatformUser(FakeClient::userIdFor(3));
    ranking->downloadAttachment(nullptr, 1, &stranger, buffer, 5);
    settle();
    ranking->downloadAttachment(nullptr, 9, &me, buffer, 5);
    settle();
    core.getPlatform()->setLeaderboardNaming(0, nullptr, nullptr);
    ranking->downloadAttachment(nullptr, 1, &me, buffer, 5);
    settle();
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"uploaded", "attachment repla", "attachment failed 80090452/0",
                                                      "attachment failed 80090412/0", "attachment failed 80090412/1"}));
}

TEST_F(KxNetRankingTest, OwnerFailureIsReportedOnceThenTheEnd)
{
    const KxNetRankingUpload r = record(1, 1);
    ranking->uploadScores(nullptr, &r, 1);
    ranking->update();
    user->setFatal(int32_t(0x80000044), 0, kNetNoNative);
    settle();
    for (int i = 0; i < 3; ++i)
        ranking->update();
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"failed 80000044/0", "upload failed 80000044/0", "ended"}));
    ranking->downloadRange(nullptr, 1, 1, 2);
    ranking->update();
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"download failed 80000044/0"}));
}

} // namespace
