#include "engine/network/platform/net_ranking.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_service_error.h"
#include "engine/network/platform/net_user.h"

namespace online = platform::online;

namespace {

// Upload steps.
enum : int32_t { UP_START, UP_FIND, UP_SEND, UP_ATTACH = 4, UP_SHARE, UP_SET, UP_SET_DONE, UP_NEXT, UP_DONE, UP_ERROR };
// Download steps.
enum : int32_t { DL_FIND, DL_ASK, DL_WAIT, DL_DONE, DL_ERROR };
// Attachment steps.
enum : int32_t { AT_FIND, AT_ENTRY, AT_FETCH, AT_READ, AT_DONE, AT_ERROR };

constexpr double kTwo63 = 9223372036854775808.0;

// A float's value as the platform's unsigned 64-bit word: values of 2^63
// and above wrap through the top bit; negatives go through the signed
// word; what no word holds gives 0.
uint64_t floatWord(double v)
{
    if (std::isnan(v) || v >= 2 * kTwo63 || v < -kTwo63)
        return 0;
    if (v >= kTwo63)
        return uint64_t(v - kTwo63) | (1ull << 63);
    return v >= 0 ? uint64_t(v) : uint64_t(int64_t(v));
}

template <class T>
T readAs(const uint8_t bytes[8])
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

} // namespace

void KxNetRanking::ScoreList::clear()
{
    mBoard = 0;
    mRangeStart = 0;
    mCount = 0;
    mBoardSize = 0;
    for (Score& s : mScores)
        s = Score{};
}

KxNetRanking::KxNetRanking(KxNetUser* owner) : mpOwner(owner), mpQueue(new KxNetTaskQueue(this))
{
    if (mpOwner)
        mpOwner->addListener(this);
    if (KxNetServiceError* errors = KxNetServiceError::get()) {
        errors->addSource(this);
        mErrorSource = true;
    }
    mScoreList.clear();
}

KxNetRanking::~KxNetRanking()
{
    if (mpQueue->hasTasks()) {
        setFatal(kErrorDestroyed, 0, kNetNoNative);
        mpQueue->pumpUntilIdle([this] { update(); });
    }
    if (KxNetServiceError* errors = KxNetServiceError::get(); errors && mErrorSource)
        errors->removeSource(this);
    {
        KxNetLock hold(*this);
        if (mpListener)
            mpListener->onRankingReleased();
    }
    if (mpOwner)
        mpOwner->removeListener(this);
    client().unregister(mCall);
    delete mpQueue;
}

online::Client& KxNetRanking::client() const
{
    return online::client(mpOwner ? uint32_t(mpOwner->getUserIndex()) : 0);
}

void KxNetRanking::setListener(KxNetRankingListener* listener)
{
    KxNetLock hold(*this);
    mpListener = listener;
}

void KxNetRanking::uploadScores(uint32_t* outSequence, const KxNetRankingUpload* records, int32_t count)
{
    const uintptr_t arguments[2] = {reinterpret_cast<uintptr_t>(records), uintptr_t(count)};
    mpQueue->addTask(outSequence, TASK_UPLOAD, KxNetTask::FLAG_NEED_ANSWER, 2, arguments);
}

void KxNetRanking::downloadRange(uint32_t* outSequence, int32_t board, int32_t rangeStart, int32_t rangeEnd)
{
    const uintptr_t arguments[3] = {uintptr_t(board), uintptr_t(rangeStart), uintptr_t(rangeEnd)};
    mpQueue->addTask(outSequence, TASK_DOWNLOAD_RANGE, KxNetTask::FLAG_NEED_ANSWER, 3, arguments);
}

void KxNetRanking::downloadUsers(uint32_t* outSequence, int32_t board, const KxNetUniqueId* ids, int32_t count)
{
    const uintptr_t arguments[3] = {uintptr_t(board), reinterpret_cast<uintptr_t>(ids), uintptr_t(count)};
    mpQueue->addTask(outSequence, TASK_DOWNLOAD_USERS, KxNetTask::FLAG_NEED_ANSWER, 3, arguments);
}

void KxNetRanking::downloadAttachment(uint32_t* outSequence, int32_t board, const KxNetUniqueId* user, void* buffer,
                                      uint32_t size)
{
    const uintptr_t arguments[4] = {uintptr_t(board), reinterpret_cast<uintptr_t>(user),
                                    reinterpret_cast<uintptr_t>(buffer), size};
    mpQueue->addTask(outSequence, TASK_DOWNLOAD_ATTACHMENT, KxNetTask::FLAG_NEED_ANSWER, 4, arguments);
}

void KxNetRanking::sortScores(int32_t order)
{
    if (order != 1 && order != 2)
        return;
    KxNetLock hold(*this);
    // Stable insertion: equal ranks keep their order.
    const int32_t count = std::clamp(mScoreList.mCount, 0, kMaxEntries);
    for (int32_t i = 1; i < count; ++i) {
        for (int32_t j = i; j > 0; --j) {
            const int32_t a = mScoreList.mScores[j - 1].mRank;
            const int32_t b = mScoreList.mScores[j].mRank;
            if (order == 1 ? a <= b : a >= b)
                break;
            std::swap(mScoreList.mScores[j - 1], mScoreList.mScores[j]);
        }
    }
}

void KxNetRanking::update()
{
    if (!mpOwner) {
        setFatal(kErrorNoOwner, 0, kNetNoNative);
    } else if (mpOwner->isFatal() && !isFatal()) {
        KxNetError error;
        mpOwner->getFatal(&error);
        setFatal(&error);
    }
    if (isFatal() && mPhase == PHASE_NORMAL)
        mPhase = PHASE_FAILED;
    if (mPhase == PHASE_FAILED) {
        KxNetError error;
        getFatal(&error);
        if (KxNetServiceError* errors = KxNetServiceError::get()) {
            errors->post(2, &error, this);
            if (mErrorSource)
                errors->removeSource(this);
        }
        mErrorSource = false;
        {
            KxNetLock hold(*this);
            if (mpListener)
                mpListener->onRankingFailed(error);
        }
        mPhase = PHASE_REPORTED;
    }
    mpQueue->step();
    if (mPhase == PHASE_REPORTED && !mpQueue->hasTasks()) {
        {
            KxNetLock hold(*this);
            if (mpListener)
                mpListener->onRankingEnded();
        }
        mPhase = PHASE_ENDED;
    }
}

bool KxNetRanking::admitTask(KxNetTask& task)
{
    // Every request shares the platform scratch and the score list: one
    // runs at a time (so a user download never runs beside a range one).
    for (int32_t kind : {TASK_UPLOAD, TASK_DOWNLOAD_RANGE, TASK_DOWNLOAD_USERS, TASK_DOWNLOAD_ATTACHMENT})
        if (kind != task.kind() && mpQueue->isRunning(kind))
            return false;
    return true;
}

int32_t KxNetRanking::beginTask(KxNetTask& task)
{
    if (!mpOwner)
        setFatal(kErrorNoOwner, 0, kNetNoNative);
    if (!isFatal())
        return 0;
    KxNetError error;
    getFatal(&error);
    task.setFatal(&error);
    return -1;
}

void KxNetRanking::refusedTask(KxNetTask& task)
{
    notify(task, false);
}

int32_t KxNetRanking::runTask(KxNetTask& task)
{
    switch (task.kind()) {
        case TASK_UPLOAD:
            return runUpload(task);
        case TASK_DOWNLOAD_RANGE:
        case TASK_DOWNLOAD_USERS:
            return runDownload(task);
        case TASK_DOWNLOAD_ATTACHMENT:
            return runAttachment(task);
        default:
            return 1;
    }
}

void KxNetRanking::notify(KxNetTask& task, bool done)
{
    KxNetError error;
    task.getFatal(&error);
    // A failed ranking turns every success into its failure.
    if (done && isFatal()) {
        done = false;
        getFatal(&error);
    }
    if (!done)
        if (KxNetServiceError* errors = KxNetServiceError::get())
            errors->post(1, &error, this);
    const uint32_t request = task.sequence();
    KxNetLock hold(*this);
    if (!mpListener)
        return;
    switch (task.kind()) {
        case TASK_UPLOAD:
            done ? mpListener->onUploadDone(request) : mpListener->onUploadFailed(request, error);
            break;
        case TASK_DOWNLOAD_RANGE:
        case TASK_DOWNLOAD_USERS:
            done ? mpListener->onDownloadDone(request, *this) : mpListener->onDownloadFailed(request, error);
            break;
        case TASK_DOWNLOAD_ATTACHMENT:
            done ? mpListener->onAttachmentDone(request, mAttachment) : mpListener->onAttachmentFailed(request, error);
            break;
        default:
            break;
    }
}

void KxNetRanking::listen(uint64_t call, online::CallbackFn fn)
{
    client().unregister(mCall);
    mCall = call ? client().registerCallResult(call, fn, this) : 0;
}

bool KxNetRanking::findBoard(KxNetTask& task, int32_t board, int32_t error)
{
    KxNetPlatform* glue = KxNetPlatform::get();
    char name[kNameSize] = {};
    if (!glue || !glue->getLeaderboardName(board, name, kNameSize)) {
        task.setFatal(error, 1, kNetNoNative);
        return false;
    }
    {
        KxNetLock hold(*this);
        std::memcpy(mBoardName, name, kNameSize);
        mBoardHandle = 0;
    }
    mStatus.store(0, std::memory_order_release);
    online::UserStats* stats = client().userStats();
    const uint64_t call = stats ? stats->findLeaderboard(name) : 0;
    // No call: as a board that is not found.
    if (call == 0)
        mStatus.store(1, std::memory_order_release);
    listen(call, onFound);
    return true;
}

void KxNetRanking::encodeOption(uint8_t kind, const uint8_t value[8], int32_t* outHigh, int32_t* outLow)
{
    uint64_t word = 0;
    switch (kind) {
        case 1:
            word = uint64_t(int64_t(readAs<int8_t>(value)));
            break;
        case 2:
            word = uint64_t(int64_t(readAs<int16_t>(value)));
            break;
        case 3:
            word = uint64_t(int64_t(readAs<int32_t>(value)));
            break;
        case 4:
        case 7:
            word = readAs<uint64_t>(value);
            break;
        case 5:
            word = floatWord(readAs<float>(value));
            break;
        case 6:
            word = floatWord(readAs<double>(value));
            break;
        default:
            break;
    }
    *outHigh = int32_t(uint32_t(word >> 32));
    *outLow = int32_t(uint32_t(word));
}

KxNetRanking::Option KxNetRanking::decodeOption(uint8_t kind, int32_t high, int32_t low)
{
    const uint64_t word = uint64_t(uint32_t(high)) << 32 | uint32_t(low);
    Option option;
    option.mKind = kind;
    switch (kind) {
        case 1:
        case 2:
        case 3:
            option.mInt64 = low;
            break;
        case 7:
            option.mInt64 = int64_t(uint32_t(low));
            break;
        case 4:
            option.mInt64 = int64_t(word);
            break;
        case 5: {
            const float f = float(word);
            std::memcpy(&option.mInt64, &f, sizeof(f));
            break;
        }
        case 6: {
            const double d = double(word);
            std::memcpy(&option.mInt64, &d, sizeof(d));
            break;
        }
        default:
            break;
    }
    return option;
}

int32_t KxNetRanking::runUpload(KxNetTask& task)
{
    const auto* records = reinterpret_cast<const KxNetRankingUpload*>(task.argument(0));
    const auto count = int32_t(task.argument(1));
    const auto counter = int32_t(task.result(0));
    const KxNetRankingUpload* record = records && counter < count ? &records[counter] : nullptr;
    switch (task.phase()) {
        case UP_START:
            if (!records || count <= 0) {
                task.setFatal(kErrorUploadName, 0, kNetNoNative);
                task.setPhase(UP_ERROR);
                return 0;
            }
            task.setResult(0, 0);
            task.setPhase(UP_FIND);
            return 0;
        case UP_FIND:
            task.setPhase(findBoard(task, record->mBoard, kErrorUploadName) ? UP_SEND : UP_ERROR);
            return 0;
        case UP_SEND: {
            if (!statusSet())
                return 0;
            uint64_t board;
            {
                KxNetLock hold(*this);
                board = mBoardHandle;
            }
            online::UserStats* stats = client().userStats();
            if (board == 0 || !stats) {
                task.setPhase(UP_NEXT);
                return 0;
            }
            const int32_t n = std::clamp(record->mOptionNum, 0, KxNetRankingUpload::kMaxOptions);
            int32_t details[1 + 2 * KxNetRankingUpload::kMaxOptions] = {};
            uint64_t kinds = 0;
            for (int32_t j = 0; j < n; ++j) {
                kinds |= uint64_t(record->mOptions[j].mKind & 0xF) << (4 * (n - j));
                encodeOption(record->mOptions[j].mKind, record->mOptions[j].mValue, &details[1 + 2 * j],
                             &details[2 + 2 * j]);
            }
            // With eight options the first kind lies past the word.
            details[0] = int32_t(uint32_t(kinds));
            mStatus.store(0, std::memory_order_release);
            const uint64_t call =
                stats->uploadLeaderboardScore(board, online::kUploadKeepBest, record->mScore, details, 2 * n + 1);
            if (call == 0)
                mStatus.store(2, std::memory_order_release);
            listen(call, onUploaded);
            task.setPhase(UP_ATTACH);
            return 0;
        }
        case UP_ATTACH:
            if (!statusSet())
                return 0;
            task.setPhase(record->mpAttachment && record->mAttachmentSize > 0 ? UP_SHARE : UP_NEXT);
            return 0;
        case UP_SHARE: {
            online::RemoteStorage* storage = client().remoteStorage();
            char name[kNameSize];
            {
                KxNetLock hold(*this);
                std::memcpy(name, mBoardName, kNameSize);
            }
            if (!storage || !storage->fileWrite(name, record->mpAttachment, record->mAttachmentSize)) {
                task.setPhase(UP_NEXT);
                return 0;
            }
            mStatus.store(0, std::memory_order_release);
            const uint64_t call = storage->fileShare(name);
            if (call == 0) {
                task.setPhase(UP_NEXT);
                return 0;
            }
            listen(call, onShared);
            task.setPhase(UP_SET);
            return 0;
        }
        case UP_SET: {
            if (!statusSet())
                return 0;
            uint64_t board;
            uint64_t file;
            int32_t result;
            {
                KxNetLock hold(*this);
                board = mBoardHandle;
                file = mAttachmentHandle;
                result = mCallResult;
            }
            online::UserStats* stats = client().userStats();
            const uint64_t call = result == online::kResultOk && stats ? stats->attachLeaderboardUgc(board, file) : 0;
            if (call == 0) {
                task.setPhase(UP_NEXT);
                return 0;
            }
            mStatus.store(0, std::memory_order_release);
            listen(call, onAttached);
            task.setPhase(UP_SET_DONE);
            return 0;
        }
        case UP_SET_DONE:
            if (statusSet())
                task.setPhase(UP_NEXT);
            return 0;
        case UP_NEXT:
            task.setResult(0, uintptr_t(counter + 1));
            task.setPhase(counter + 1 < count ? UP_FIND : UP_DONE);
            return 0;
        case UP_DONE:
            notify(task, true);
            return 1;
        default:
            notify(task, false);
            return -1;
    }
}

int32_t KxNetRanking::runDownload(KxNetTask& task)
{
    const bool users = task.kind() == TASK_DOWNLOAD_USERS;
    const auto board = int32_t(task.argument(0));
    switch (task.phase()) {
        case DL_FIND: {
            KxNetLock hold(*this);
            mScoreList.clear();
            mScoreList.mBoard = board;
            mScoreList.mRangeStart = users ? 0 : int32_t(task.argument(1));
        }
            task.setPhase(findBoard(task, board, users ? kErrorUsersName : kErrorRangeName) ? DL_ASK : DL_ERROR);
            return 0;
        case DL_ASK: {
            if (!statusSet())
                return 0;
            uint64_t handle;
            {
                KxNetLock hold(*this);
                handle = mBoardHandle;
            }
            online::UserStats* stats = client().userStats();
            if (handle == 0 || !stats) {
                task.setPhase(DL_DONE);
                return 0;
            }
            mStatus.store(0, std::memory_order_release);
            uint64_t call;
            if (users) {
                const auto* ids = reinterpret_cast<const KxNetUniqueId*>(task.argument(1));
                const int32_t n = ids ? std::clamp(int32_t(task.argument(2)), 0, kMaxUsers) : 0;
                KxNetLock hold(*this);
                for (int32_t i = 0; i < n; ++i)
                    mUsers[i] = ids[i].getU64();
                call = stats->downloadLeaderboardEntriesForUsers(handle, mUsers, n);
            } else {
                // At most 100 entries from the range's start.
                const int32_t start = int32_t(task.argument(1));
                const int32_t end = std::min(int32_t(task.argument(2)), start + kMaxUsers - 1);
                call = stats->downloadLeaderboardEntries(handle, online::kDownloadGlobal, start, end);
            }
            if (call == 0)
                mStatus.store(1, std::memory_order_release);
            listen(call, onDownloaded);
            task.setPhase(DL_WAIT);
            return 0;
        }
        case DL_WAIT:
            if (statusSet())
                task.setPhase(DL_DONE);
            return 0;
        case DL_DONE:
            notify(task, true);
            return 1;
        default:
            notify(task, false);
            return -1;
    }
}

int32_t KxNetRanking::runAttachment(KxNetTask& task)
{
    const auto* user = reinterpret_cast<const KxNetUniqueId*>(task.argument(1));
    auto* buffer = reinterpret_cast<void*>(task.argument(2));
    const auto size = uint32_t(task.argument(3));
    const auto fail = [&](int32_t no, int32_t cause) {
        task.setFatal(no, cause, kNetNoNative);
        task.setPhase(AT_ERROR);
        return 0;
    };
    switch (task.phase()) {
        case AT_FIND:
            task.setPhase(findBoard(task, int32_t(task.argument(0)), kErrorAttachmentBoard) ? AT_ENTRY : AT_ERROR);
            return 0;
        case AT_ENTRY: {
            if (!statusSet())
                return 0;
            uint64_t handle;
            {
                KxNetLock hold(*this);
                handle = mBoardHandle;
                mUsers[0] = user ? user->getU64() : 0;
            }
            online::UserStats* stats = client().userStats();
            if (handle == 0 || !stats)
                return fail(kErrorAttachmentBoard, 0);
            mStatus.store(0, std::memory_order_release);
            const uint64_t call = stats->downloadLeaderboardEntriesForUsers(handle, mUsers, 1);
            if (call == 0)
                return fail(kErrorAttachment, 0);
            listen(call, onEntryOfUser);
            task.setPhase(AT_FETCH);
            return 0;
        }
        case AT_FETCH: {
            if (!statusSet())
                return 0;
            online::RemoteStorage* storage = client().remoteStorage();
            uint64_t file;
            {
                KxNetLock hold(*this);
                file = mAttachmentHandle;
            }
            if (mStatus.load(std::memory_order_acquire) != 1 || !storage)
                return fail(kErrorAttachment, 0);
            mStatus.store(0, std::memory_order_release);
            const uint64_t call = storage->ugcDownload(file, 0);
            if (call == 0)
                return fail(kErrorAttachment, 0);
            listen(call, onUgcDownloaded);
            task.setPhase(AT_READ);
            return 0;
        }
        case AT_READ: {
            if (!statusSet())
                return 0;
            online::RemoteStorage* storage = client().remoteStorage();
            uint64_t file;
            int32_t result;
            {
                KxNetLock hold(*this);
                file = mAttachmentHandle;
                result = mCallResult;
            }
            if (result != online::kResultOk || !storage || !buffer || size == 0)
                return fail(kErrorAttachment, 0);
            // Never past the caller's buffer.
            const int32_t want = int32_t(std::min<uint32_t>(size, uint32_t(INT32_MAX)));
            const int32_t got = storage->ugcRead(file, buffer, want, 0);
            if (got <= 0)
                return fail(kErrorAttachment, 0);
            mAttachment = {uint32_t(got), buffer};
            task.setPhase(AT_DONE);
            return 0;
        }
        case AT_DONE:
            notify(task, true);
            return 1;
        default:
            notify(task, false);
            return -1;
    }
}

void KxNetRanking::onFound(void* context, const void* record)
{
    auto* self = static_cast<KxNetRanking*>(context);
    const auto* r = static_cast<const online::LeaderboardFindResult*>(record);
    {
        KxNetLock hold(*self);
        self->mBoardHandle = r->found ? r->board : 0;
    }
    self->mStatus.store(1, std::memory_order_release);
}

void KxNetRanking::onDownloaded(void* context, const void* record)
{
    auto* self = static_cast<KxNetRanking*>(context);
    const auto* r = static_cast<const online::LeaderboardScoresDownloaded*>(record);
    online::Client& client = self->client();
    online::UserStats* stats = client.userStats();
    online::Friends* friends = client.friends();
    {
        KxNetLock hold(*self);
        ScoreList& list = self->mScoreList;
        list.mBoardSize = stats ? stats->getLeaderboardEntryCount(r->board) : 0;
        // Entries past the list are not kept.
        const int32_t count = std::clamp(r->count, 0, kMaxEntries);
        int32_t filled = 0;
        for (int32_t i = 0; i < count && stats; ++i) {
            online::LeaderboardEntry entry;
            int32_t details[kMaxDetails] = {};
            if (!stats->getDownloadedLeaderboardEntry(r->entries, i, &entry, details, kMaxDetails))
                break;
            Score& score = list.mScores[filled++];
            score.mUniqueId.setPlatformUser(entry.user);
            const char* name = friends ? friends->getFriendPersonaName(entry.user) : "";
            std::snprintf(score.mName, sizeof(score.mName), "%s", name ? name : "");
            score.mRank = entry.globalRank;
            score.mScore = entry.score;
            const int32_t words = std::clamp(entry.detailCount, 0, kMaxDetails);
            const int32_t n = words > 0 ? (words - 1) / 2 : 0;
            for (int32_t j = 0; j < n; ++j) {
                const auto kind = uint8_t((uint64_t(uint32_t(details[0])) >> (4 * (n - j))) & 0xF);
                score.mOption[j] = decodeOption(kind, details[1 + 2 * j], details[2 + 2 * j]);
            }
        }
        list.mCount = filled;
    }
    self->mStatus.store(1, std::memory_order_release);
}

void KxNetRanking::onEntryOfUser(void* context, const void* record)
{
    auto* self = static_cast<KxNetRanking*>(context);
    const auto* r = static_cast<const online::LeaderboardScoresDownloaded*>(record);
    online::UserStats* stats = self->client().userStats();
    online::LeaderboardEntry entry;
    const bool found = r->count > 0 && stats && stats->getDownloadedLeaderboardEntry(r->entries, 0, &entry, nullptr, 0);
    {
        KxNetLock hold(*self);
        self->mAttachmentHandle = found ? entry.ugc : 0;
    }
    self->mStatus.store(found ? 1 : 2, std::memory_order_release);
}

void KxNetRanking::onUploaded(void* context, const void* record)
{
    auto* self = static_cast<KxNetRanking*>(context);
    const auto* r = static_cast<const online::LeaderboardScoreUploaded*>(record);
    self->mStatus.store(r->success ? 1 : 2, std::memory_order_release);
}

void KxNetRanking::onShared(void* context, const void* record)
{
    auto* self = static_cast<KxNetRanking*>(context);
    const auto* r = static_cast<const online::FileShareResult*>(record);
    {
        KxNetLock hold(*self);
        self->mCallResult = r->result;
        self->mAttachmentHandle = r->file;
    }
    self->mStatus.store(1, std::memory_order_release);
}

void KxNetRanking::onAttached(void* context, const void* record)
{
    auto* self = static_cast<KxNetRanking*>(context);
    const auto* r = static_cast<const online::LeaderboardUgcSet*>(record);
    {
        KxNetLock hold(*self);
        self->mCallResult = r->result;
    }
    self->mStatus.store(1, std::memory_order_release);
}

void KxNetRanking::onUgcDownloaded(void* context, const void* record)
{
    auto* self = static_cast<KxNetRanking*>(context);
    const auto* r = static_cast<const online::DownloadUgcResult*>(record);
    {
        KxNetLock hold(*self);
        self->mCallResult = r->result;
        self->mAttachmentSize = r->size;
    }
    self->mStatus.store(1, std::memory_order_release);
}
