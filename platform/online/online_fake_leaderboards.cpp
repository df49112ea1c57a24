#include <algorithm>
#include <cstring>

#include "platform/online/online_fake.h"

// The fake's leaderboards and remote storage: boards and shared files are
// common to every fake client (like the platform's), stored files belong
// to each simulated user.
namespace platform::online {

namespace {

struct Board {
    uint64_t handle;
    std::vector<FakeClient::BoardEntry> entries;
};
struct Download {
    std::vector<LeaderboardEntry> entries;
    std::vector<std::vector<int32_t>> details;
};

// Guards everything below.
std::mutex gBoardLock;
std::map<std::string, Board> gBoards;
std::map<uint64_t, Download> gDownloads;
std::map<uint64_t, std::vector<uint8_t>> gShared;
uint64_t gNextHandle = 100;

Board* boardOf(uint64_t handle)
{
    for (auto& [name, board] : gBoards)
        if (board.handle == handle)
            return &board;
    return nullptr;
}

// The board's entries ranked: highest score first, ranks from 1.
std::vector<std::pair<int32_t, const FakeClient::BoardEntry*>> ranked(const Board& board)
{
    std::vector<std::pair<int32_t, const FakeClient::BoardEntry*>> out;
    for (const FakeClient::BoardEntry& e : board.entries)
        out.push_back({0, &e});
    // Equal scores keep their order (entries lie in one array).
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) {
        return a.second->score != b.second->score ? a.second->score > b.second->score : a.second < b.second;
    });
    for (size_t i = 0; i < out.size(); ++i)
        out[i].first = int32_t(i + 1);
    return out;
}

// Under gBoardLock.
uint64_t storeDownload(const std::vector<std::pair<int32_t, const FakeClient::BoardEntry*>>& rows)
{
    Download download;
    for (const auto& [rank, e] : rows) {
        download.entries.push_back({e->user, rank, e->score, int32_t(e->details.size()), e->ugc});
        download.details.push_back(e->details);
    }
    const uint64_t handle = gNextHandle++;
    gDownloads[handle] = std::move(download);
    return handle;
}

} // namespace

uint64_t FakeClient::nextCall()
{
    std::lock_guard hold(mLock);
    return mNextCall++;
}

void FakeClient::addLeaderboard(const char* name)
{
    std::lock_guard hold(gBoardLock);
    if (!gBoards.count(name))
        gBoards[name] = Board{gNextHandle++, {}};
}

void FakeClient::setLeaderboardEntries(const char* name, const std::vector<BoardEntry>& entries)
{
    addLeaderboard(name);
    std::lock_guard hold(gBoardLock);
    gBoards[name].entries = entries;
}

std::vector<FakeClient::BoardEntry> FakeClient::getLeaderboardEntries(const char* name)
{
    std::lock_guard hold(gBoardLock);
    const auto found = gBoards.find(name);
    return found == gBoards.end() ? std::vector<BoardEntry>{} : found->second.entries;
}

void FakeClient::clearLeaderboards()
{
    std::lock_guard hold(gBoardLock);
    gBoards.clear();
    gDownloads.clear();
    gShared.clear();
}

std::vector<std::pair<int32_t, int32_t>> FakeClient::getDownloadRequests()
{
    std::lock_guard hold(mStatsLock);
    return mDownloadRequests;
}

uint64_t FakeClient::findLeaderboard(const char* name)
{
    LeaderboardFindResult result;
    if (name) {
        std::lock_guard hold(gBoardLock);
        const auto found = gBoards.find(name);
        if (found != gBoards.end())
            result = {found->second.handle, 1};
    }
    const uint64_t call = nextCall();
    complete(call, result);
    return call;
}

int32_t FakeClient::getLeaderboardEntryCount(uint64_t board)
{
    std::lock_guard hold(gBoardLock);
    const Board* b = boardOf(board);
    return b ? int32_t(b->entries.size()) : 0;
}

uint64_t FakeClient::downloadLeaderboardEntries(uint64_t board, int32_t, int32_t start, int32_t end)
{
    {
        std::lock_guard hold(mStatsLock);
        mDownloadRequests.push_back({start, end});
    }
    LeaderboardScoresDownloaded result{board, 0, 0};
    {
        std::lock_guard hold(gBoardLock);
        const Board* b = boardOf(board);
        if (!b)
            return 0;
        auto rows = ranked(*b);
        std::erase_if(rows, [&](auto& r) { return r.first < start || r.first > end; });
        result.entries = storeDownload(rows);
        result.count = int32_t(rows.size());
    }
    const uint64_t call = nextCall();
    complete(call, result);
    return call;
}

uint64_t FakeClient::downloadLeaderboardEntriesForUsers(uint64_t board, const uint64_t* users, int32_t count)
{
    {
        std::lock_guard hold(mStatsLock);
        mDownloadRequests.push_back({-1, count});
    }
    LeaderboardScoresDownloaded result{board, 0, 0};
    {
        std::lock_guard hold(gBoardLock);
        const Board* b = boardOf(board);
        if (!b || (!users && count > 0))
            return 0;
        auto rows = ranked(*b);
        std::erase_if(rows, [&](auto& r) { return std::find(users, users + count, r.second->user) == users + count; });
        result.entries = storeDownload(rows);
        result.count = int32_t(rows.size());
    }
    const uint64_t call = nextCall();
    complete(call, result);
    return call;
}

bool FakeClient::getDownloadedLeaderboardEntry(uint64_t entries, int32_t index, LeaderboardEntry* out, int32_t* details,
                                               int32_t maxDetails)
{
    std::lock_guard hold(gBoardLock);
    const auto found = gDownloads.find(entries);
    if (!out || found == gDownloads.end() || index < 0 || size_t(index) >= found->second.entries.size())
        return false;
    *out = found->second.entries[size_t(index)];
    const std::vector<int32_t>& words = found->second.details[size_t(index)];
    if (details)
        for (int32_t i = 0; i < maxDetails && size_t(i) < words.size(); ++i)
            details[i] = words[size_t(i)];
    return true;
}

uint64_t FakeClient::uploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                            int32_t detailCount)
{
    LeaderboardScoreUploaded result;
    result.board = board;
    result.score = score;
    {
        std::lock_guard hold(gBoardLock);
        Board* b = boardOf(board);
        if (!b)
            return 0;
        auto mine = std::find_if(b->entries.begin(), b->entries.end(), [&](auto& e) { return e.user == mUserId; });
        if (mine == b->entries.end()) {
            b->entries.push_back({mUserId, score, {}, 0});
            mine = b->entries.end() - 1;
            result.changed = 1;
        } else if (method != kUploadKeepBest || score > mine->score) {
            result.changed = 1;
        }
        if (result.changed) {
            mine->score = score;
            mine->details.assign(details, details + std::max(detailCount, 0));
        }
        result.success = 1;
    }
    const uint64_t call = nextCall();
    complete(call, result);
    return call;
}

uint64_t FakeClient::attachLeaderboardUgc(uint64_t board, uint64_t file)
{
    LeaderboardUgcSet result{kResultFail, board};
    {
        std::lock_guard hold(gBoardLock);
        Board* b = boardOf(board);
        if (!b)
            return 0;
        for (BoardEntry& e : b->entries) {
            if (e.user == mUserId && gShared.count(file)) {
                e.ugc = file;
                result.result = kResultOk;
            }
        }
    }
    const uint64_t call = nextCall();
    complete(call, result);
    return call;
}

bool FakeClient::fileWrite(const char* name, const void* data, int32_t size)
{
    std::lock_guard hold(mStatsLock);
    if (mRefuseFileWrites > 0) {
        --mRefuseFileWrites;
        return false;
    }
    if (!name || (!data && size > 0) || size < 0)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    mFiles[name].assign(bytes, bytes + size);
    return true;
}

std::vector<uint8_t> FakeClient::getFile(const char* name)
{
    std::lock_guard hold(mStatsLock);
    const auto found = mFiles.find(name);
    return found == mFiles.end() ? std::vector<uint8_t>{} : found->second;
}

void FakeClient::refuseFileWrites(uint32_t count)
{
    std::lock_guard hold(mStatsLock);
    mRefuseFileWrites = count;
}

uint64_t FakeClient::fileShare(const char* name)
{
    FileShareResult result{kResultFail, 0};
    std::vector<uint8_t> bytes;
    bool found = false;
    {
        std::lock_guard hold(mStatsLock);
        const auto file = name ? mFiles.find(name) : mFiles.end();
        if (file != mFiles.end()) {
            bytes = file->second;
            found = true;
        }
    }
    if (found) {
        std::lock_guard hold(gBoardLock);
        result = {kResultOk, gNextHandle++};
        gShared[result.file] = std::move(bytes);
    }
    const uint64_t call = nextCall();
    complete(call, result);
    return call;
}

uint64_t FakeClient::ugcDownload(uint64_t file, uint32_t)
{
    DownloadUgcResult result{kResultFail, file, 0};
    {
        std::lock_guard hold(gBoardLock);
        const auto found = gShared.find(file);
        if (found != gShared.end())
            result = {kResultOk, file, int32_t(found->second.size())};
    }
    const uint64_t call = nextCall();
    complete(call, result);
    return call;
}

int32_t FakeClient::ugcRead(uint64_t file, void* data, int32_t size, uint32_t offset)
{
    std::lock_guard hold(gBoardLock);
    const auto found = gShared.find(file);
    if (!data || size <= 0 || found == gShared.end() || offset >= found->second.size())
        return 0;
    const size_t n = std::min(size_t(size), found->second.size() - offset);
    std::memcpy(data, found->second.data() + offset, n);
    return int32_t(n);
}

} // namespace platform::online
