#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_storage.h"

class KxNetUser;
class KxPropertyList;

namespace nNetwork {

// The network layer's storage client: opens one user's storage handle of
// one service, reads a file through it, may write it back, and closes it
// without losing an operation that still runs (the handle finishes in a
// hand-off slot). Owned and stepped by the network system.
class Storage : public KxObject {
    KX_DTI_DECLARE(Storage)

public:
    enum State : uint32_t { STATE_IDLE = 0, STATE_READ = 1, STATE_WRITE = 3 };
    static constexpr int32_t kHandOffs = 8;

    // The outcome of the last read or write: the first event of the
    // operation fills it.
    struct Result {
        uint32_t mSequence = 0;
        uint32_t mCount = 0;
        KxNetError mError;
    };

    Storage();
    ~Storage() override;

    void registerProperties(KxPropertyList* list) override;

    // Service 0 takes the network system's common service (nothing happens
    // without one). An open object, or other values than the open ones,
    // is closed first.
    void setup(int32_t userIndex, uint32_t service, uint32_t option);
    // Only when idle: opens the handle when there is none, then reads at
    // most size bytes of the named file; the bytes reach buffer when the
    // read is done. False when it cannot start.
    bool read(const char* name, void* buffer, uint32_t size);
    // Only after a read: writes the file back (the data is copied).
    bool write(const void* data, uint32_t size);
    // Back to idle without a handle; a handle whose operation still runs
    // finishes in a hand-off slot and never writes to the caller's buffer
    // again. With all slots taken it is deleted at once.
    void close();
    // Marks the running read and write cancelled.
    void abort();
    // Steps the handle and the hand-off slots (deleting those that have
    // finished); a lost peer closes the object once no write runs.
    void update();
    // Lets go of every handle bound to user: the object closes when its
    // handle is; false while a hand-off handle of the user still works.
    bool releaseUser(const KxNetUser* user);

    uint32_t getState() const { return mState; }
    // An operation started and not yet answered.
    bool isPending() const { return mPending; }
    // The last operation has answered; its outcome is in getResult.
    bool isDone() const { return mDone; }
    const Result& getResult() const { return mResult; }
    KxNetStorage* getHandle() const;
    int32_t handOffCount() const;

private:
    // A storage handle with what its operations need until they end: the
    // file name, the staged bytes and the caller's buffer (none once the
    // object has let go of it).
    struct Handle final : KxNetStorageListener {
        void onFailed(const KxNetError& error) override;
        void onOpenForReadingFailed(uint32_t sequence, const KxNetError& error) override;
        void onOpenForWritingFailed(uint32_t sequence, const KxNetError& error) override;
        void onRead(uint32_t sequence, uint32_t count) override;
        void onReadFailed(uint32_t sequence, const KxNetError& error) override;
        void onWritten(uint32_t sequence) override;
        void onWriteFailed(uint32_t sequence, const KxNetError& error) override;
        void answer(uint32_t sequence, uint32_t count, const KxNetError* error, bool last);
        // Deletes the storage (which finishes its tasks first).
        void destroy();
        bool isWorking() const;

        Storage* mpObject = nullptr; // null in a hand-off slot
        KxNetStorage* mpStorage = nullptr;
        KxNetUser* mpPeer = nullptr;
        std::string mName;
        std::vector<uint8_t> mStaged;
        void* mpTarget = nullptr;
        bool mPeerLost = false;
    };

    bool openHandle();
    void clearProgress();
    uint32_t getDefaultService() const;
    void closeEvent() { close(); }
    void abortEvent() { abort(); }
    KxObject* getStorageProperty() const { return getHandle(); }

    uint32_t mState = STATE_IDLE;
    int32_t mUserIndex = 0;
    uint32_t mService = 0;
    uint32_t mOption = 0;
    Handle* mpHandle = nullptr;
    uint32_t mReadRequest = 0;
    uint32_t mWriteRequest = 0;
    bool mPending = false;
    bool mDone = false;
    Result mResult;
    bool mResultSet = false;
    Handle* mpHandOff[kHandOffs] = {};
};

} // namespace nNetwork
