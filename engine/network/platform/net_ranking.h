#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/network/platform/net_task.h"
#include "engine/network/platform/net_unique_id.h"
#include "platform/online/online.h"

class KxNetUser;

// A caller's score record for the upload, laid out as callers build it.
struct KxNetRankingUpload {
    static constexpr int32_t kMaxOptions = 8;
    struct Option {
        uint8_t mKind;
        uint8_t mUnused[7];
        uint8_t mValue[8]; // of the kind's type
    };
    int32_t mBoard;
    uint8_t mCallerArea[124];
    int32_t mScore;
    uint32_t mUnused0;
    int32_t mOptionNum;
    uint32_t mUnused1;
    Option mOptions[kMaxOptions];
    int32_t mAttachmentSize;
    uint32_t mUnused2;
    const void* mpAttachment;
};
static_assert(offsetof(KxNetRankingUpload, mScore) == 128 && offsetof(KxNetRankingUpload, mOptionNum) == 136 &&
              offsetof(KxNetRankingUpload, mOptions) == 144 && offsetof(KxNetRankingUpload, mAttachmentSize) == 272 &&
              offsetof(KxNetRankingUpload, mpAttachment) == 280 && sizeof(KxNetRankingUpload) == 288);

// What a downloaded attachment brought.
struct KxNetRankingAttachment {
    uint32_t mSize = 0;
    void* mpBuffer = nullptr;
};

class KxNetRanking;

// Hears a ranking's outcomes (request = the task's sequence).
class KxNetRankingListener {
public:
    virtual ~KxNetRankingListener() = default;
    virtual void onRankingReleased() {}
    // After a failure, once no request runs.
    virtual void onRankingEnded() {}
    virtual void onRankingFailed(const KxNetError& /*error*/) {}
    virtual void onUploadDone(uint32_t /*request*/) {}
    virtual void onUploadFailed(uint32_t /*request*/, const KxNetError& /*error*/) {}
    virtual void onDownloadDone(uint32_t /*request*/, const KxNetRanking& /*ranking*/) {}
    virtual void onDownloadFailed(uint32_t /*request*/, const KxNetError& /*error*/) {}
    virtual void onAttachmentDone(uint32_t /*request*/, const KxNetRankingAttachment& /*result*/) {}
    virtual void onAttachmentFailed(uint32_t /*request*/, const KxNetError& /*error*/) {}
};

// The low tier's leaderboard object, bound to one platform user service:
// uploads scores (with typed options and an attached file), downloads a
// rank range, the entries of given users, or a user's attached file. Each
// request is a task whose steps wait for the platform's call results;
// results only set fields under the object's lock, the steps run in
// update on the main thread.
class KxNetRanking : public KxNetObject, protected KxNetTaskWorker {
public:
    enum : int32_t {
        TASK_UPLOAD = 2305,
        TASK_DOWNLOAD_RANGE = 2306,
        TASK_DOWNLOAD_USERS = 2307,
        TASK_DOWNLOAD_ATTACHMENT = 2309,
    };
    static constexpr int32_t kErrorDestroyed = int32_t(0x80090016);
    static constexpr int32_t kErrorNoOwner = int32_t(0x80090018);
    static constexpr int32_t kErrorUploadName = int32_t(0x80090112);
    static constexpr int32_t kErrorRangeName = int32_t(0x80090212);
    static constexpr int32_t kErrorUsersName = int32_t(0x80090312);
    static constexpr int32_t kErrorAttachmentBoard = int32_t(0x80090412);
    static constexpr int32_t kErrorAttachment = int32_t(0x80090452);
    static constexpr int32_t kMaxEntries = 101;
    static constexpr int32_t kMaxUsers = 100;
    static constexpr int32_t kMaxDetails = 17;
    static constexpr uint32_t kNameSize = 64;

    struct Option {
        uint8_t mKind = 0;
        // The value's bytes, read as the kind's type (getters below).
        int64_t mInt64 = 0;
    };
    struct Score {
        KxNetUniqueId mUniqueId;
        char mName[32] = {};
        int32_t mRank = 0;
        int64_t mScore = 0;
        int32_t mOptionNum = 0;
        Option mOption[KxNetRankingUpload::kMaxOptions];
        int32_t getRank() const { return mRank; }
        int64_t getScore() const { return mScore; }
        const Option* getOption(int32_t i) const
        {
            return i >= 0 && i < KxNetRankingUpload::kMaxOptions ? &mOption[i] : nullptr;
        }
    };
    struct ScoreList {
        int32_t mBoard = 0;
        int32_t mRangeStart = 0;
        int32_t mCount = 0;
        int32_t mBoardSize = 0;
        Score mScores[kMaxEntries];
        const Score* getScore(int32_t i) const { return i >= 0 && i < kMaxEntries ? &mScores[i] : nullptr; }
        void clear();
    };

    explicit KxNetRanking(KxNetUser* owner);
    ~KxNetRanking() override;

    void setListener(KxNetRankingListener* listener);
    void clearListener() { setListener(nullptr); }

    // Queue their tasks (needing an answer); sequence 0 when the queue is
    // full. The caller's records, ids and buffer live until the answer.
    void uploadScores(uint32_t* outSequence, const KxNetRankingUpload* records, int32_t count);
    void downloadRange(uint32_t* outSequence, int32_t board, int32_t rangeStart, int32_t rangeEnd);
    void downloadUsers(uint32_t* outSequence, int32_t board, const KxNetUniqueId* ids, int32_t count);
    void downloadAttachment(uint32_t* outSequence, int32_t board, const KxNetUniqueId* user, void* buffer,
                            uint32_t size);

    // 1 ascending rank, 2 descending (stable); others leave the list.
    void sortScores(int32_t order);
    const ScoreList& getScoreList() const { return mScoreList; }

    // Takes over the owner's failure, reports it once, one queue pass, and
    // once nothing runs after a failure reports the end.
    void update();
    KxNetTaskQueue& getQueue() { return *mpQueue; }

    // The two words an option travels as (high, low), and back.
    static void encodeOption(uint8_t kind, const uint8_t value[8], int32_t* outHigh, int32_t* outLow);
    static Option decodeOption(uint8_t kind, int32_t high, int32_t low);

protected:
    bool admitTask(KxNetTask& task) override;
    int32_t beginTask(KxNetTask& task) override;
    int32_t runTask(KxNetTask& task) override;
    void finishedTask(KxNetTask&) override {}
    void refusedTask(KxNetTask& task) override;

private:
    enum Phase : int32_t { PHASE_NORMAL, PHASE_FAILED, PHASE_REPORTED, PHASE_ENDED };

    platform::online::Client& client() const;
    // Asks for the board of index; false (with the task's error) when it
    // has no name.
    bool findBoard(KxNetTask& task, int32_t board, int32_t error);
    int32_t runUpload(KxNetTask& task);
    int32_t runDownload(KxNetTask& task);
    int32_t runAttachment(KxNetTask& task);
    void notify(KxNetTask& task, bool done);
    void listen(uint64_t call, platform::online::CallbackFn fn);
    bool statusSet() const { return mStatus.load(std::memory_order_acquire) != 0; }

    static void onFound(void* self, const void* record);
    static void onDownloaded(void* self, const void* record);
    static void onEntryOfUser(void* self, const void* record);
    static void onUploaded(void* self, const void* record);
    static void onShared(void* self, const void* record);
    static void onAttached(void* self, const void* record);
    static void onUgcDownloaded(void* self, const void* record);

    KxNetUser* mpOwner;
    KxNetTaskQueue* mpQueue;
    KxNetRankingListener* mpListener = nullptr;
    int32_t mPhase = PHASE_NORMAL;
    bool mErrorSource = false;
    ScoreList mScoreList;
    // Scratch of the platform calls: the status the results set (0 none
    // yet), then the fields they fill (under the lock).
    std::atomic<int32_t> mStatus{0};
    uint64_t mBoardHandle = 0;
    uint64_t mUsers[kMaxUsers] = {};
    uint64_t mAttachmentHandle = 0;
    int32_t mCallResult = 0;
    int32_t mAttachmentSize = 0;
    char mBoardName[kNameSize] = {};
    KxNetRankingAttachment mAttachment;
    // The one call result awaited.
    platform::online::CallbackHandle mCall = 0;
};
