#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/network/platform/net_task.h"
#include "engine/network/platform/net_unique_id.h"

class KxNetUser;

// One stored file as a listing reports it.
struct KxNetFileRecord {
    static constexpr uint32_t kNameSize = 256;
    KxNetFileRecord() = default;
    // Copies the name and size, and the owner only when it is a valid id.
    KxNetFileRecord(const KxNetFileRecord& other) { *this = other; }
    KxNetFileRecord& operator=(const KxNetFileRecord& other);
    void clear();

    char mName[kNameSize] = {};
    KxNetUniqueId mOwner;
    uint64_t mSize = 0;
};

struct KxNetFileList {
    static constexpr int32_t kMaxFiles = 64;
    void clear();

    int32_t mCount = 0;
    KxNetFileRecord mFiles[kMaxFiles];
};

// Hears a storage's outcomes; only tasks that need an answer report.
class KxNetStorageListener {
public:
    virtual ~KxNetStorageListener() = default;
    virtual void onReleased() {}
    virtual void onFailed(const KxNetError& /*error*/) {}
    virtual void onListed(uint32_t /*sequence*/, const KxNetFileList& /*files*/) {}
    virtual void onListFailed(uint32_t /*sequence*/, const KxNetError& /*error*/) {}
    virtual void onOpenedForWriting(uint32_t /*sequence*/) {}
    virtual void onOpenForWritingFailed(uint32_t /*sequence*/, const KxNetError& /*error*/) {}
    virtual void onOpenedForReading(uint32_t /*sequence*/) {}
    virtual void onOpenForReadingFailed(uint32_t /*sequence*/, const KxNetError& /*error*/) {}
    virtual void onClosed(uint32_t /*sequence*/) {}
    virtual void onWritten(uint32_t /*sequence*/) {}
    virtual void onWriteFailed(uint32_t /*sequence*/, const KxNetError& /*error*/) {}
    virtual void onRead(uint32_t /*sequence*/, uint32_t /*count*/) {}
    virtual void onReadFailed(uint32_t /*sequence*/, const KxNetError& /*error*/) {}
};

// Base of the file storage services: every operation is one task of its
// owner-bound queue; the base decides which tasks may run together and
// which survive a failure (a close always runs), and reports every outcome
// to one listener. The concrete storage supplies the task bodies and calls
// shutdown first thing in its destructor.
class KxNetStorage : public KxNetObject, protected KxNetTaskWorker {
public:
    enum : int32_t {
        TASK_LIST = 1281,
        TASK_OPEN_WRITE = 1282,
        TASK_OPEN_READ = 1283,
        TASK_CLOSE = 1284,
        TASK_WRITE = 1285,
        TASK_READ = 1286,
    };
    static constexpr int32_t kErrorDestroyed = int32_t(0x800A0006);
    static constexpr int32_t kErrorNoOwner = int32_t(0x800A0008);

    explicit KxNetStorage(KxNetUser* owner);
    ~KxNetStorage() override;

    void setListener(KxNetStorageListener* listener);
    void clearListener() { setListener(nullptr); }

    // Queue their tasks, needing an answer (sequence 0: the queue is full).
    // The name is copied.
    void openForReading(uint32_t* outSequence, const char* name);
    void read(uint32_t* outSequence, void* buffer, uint32_t size);
    void close(uint32_t* outSequence);

    // Takes over the owner's failure, reports a failure once (closing an
    // open file), then one pass of the queue.
    virtual void update();
    KxNetTaskQueue& getQueue() { return *mpQueue; }
    KxNetUser* getOwner() const { return mpOwner; }
    bool isOpened() const { return mOpened; }

protected:
    // The task bodies: 1 done, 0 go on, -1 failed with the error in the
    // task. A list body leaves its listing in getListing; a read body its
    // count in the task's result 0.
    virtual int32_t runList(KxNetTask& task) = 0;
    virtual int32_t runOpenForWriting(KxNetTask& task) = 0;
    virtual int32_t runOpenForReading(KxNetTask& task) = 0;
    virtual int32_t runClose(KxNetTask& task) = 0;
    virtual int32_t runWrite(KxNetTask& task) = 0;
    virtual int32_t runRead(KxNetTask& task) = 0;
    virtual const KxNetFileList& getListing() const = 0;

    // Waits for the queued tasks (recording the destroyed error), then
    // closes an open file, pumping the core and the storage.
    void shutdown();

    bool admitTask(KxNetTask& task) override;
    int32_t beginTask(KxNetTask& task) override;
    int32_t runTask(KxNetTask& task) override;
    void finishedTask(KxNetTask& task) override;
    void refusedTask(KxNetTask& task) override;

private:
    // The outcome of a task to the listener (tasks that need an answer).
    void notify(const KxNetTask& task, bool done, const KxNetError& error);
    void pump();

    KxNetTaskQueue* mpQueue;
    KxNetUser* mpOwner;
    KxNetStorageListener* mpListener = nullptr;
    // 0 normal, 1 failed, 2 reported.
    int32_t mFailurePhase = 0;
    bool mOpened = false;
    // The names open-for-reading tasks carry, by task sequence.
    std::map<uint32_t, std::unique_ptr<std::string>> mNames;
};
