#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/network/platform/net_storage.h"

// Title storage (shared by every player on the machine) or user storage
// (per player) in folders of the per-user data folder instead of the
// platform's cloud: "KxNetLocalTitleStorage\" or
// "KxNetLocalUserStorage\<player id>\". One file at a time is open; reads
// and writes continue where the last one ended.
class KxNetLocalStorage : public KxNetStorage {
public:
    enum Kind { KIND_TITLE, KIND_USER };
    // A missing argument: cause 1 no name or argument, 2 a null buffer or
    // a zero size, 3 a path that does not fit.
    static constexpr int32_t kErrorArgument = int32_t(0x800A0002);
    // The file could not be opened, read or written; cause: the system's
    // error number.
    static constexpr int32_t kErrorFile = int32_t(0x800A0003);
    static constexpr int32_t kErrorNotOpened = int32_t(0x800A0005);
    static constexpr uint32_t kMaxPath = 256;

    KxNetLocalStorage(KxNetUser* owner, Kind kind);
    ~KxNetLocalStorage() override;

    // The folder below the data folder, ending in a backslash.
    const char* getPrefix() const { return mPrefix.getText(); }
    const char* getSelectedPath() const { return mSelectedPath; }
    void update() override;

protected:
    int32_t runList(KxNetTask& task) override;
    int32_t runOpenForWriting(KxNetTask& task) override;
    int32_t runOpenForReading(KxNetTask& task) override;
    int32_t runClose(KxNetTask& task) override;
    int32_t runWrite(KxNetTask& task) override;
    int32_t runRead(KxNetTask& task) override;
    const KxNetFileList& getListing() const override { return mListing; }

private:
    // The data folder's path of prefix + name, converted; false (with the
    // task's error) when there is no name or it does not fit.
    bool selectPath(KxNetTask& task, char* out);
    static int32_t fail(KxNetTask& task, int32_t no, int32_t cause);

    KxNetFileList mListing;
    bool mFileOpened = false;
    // Where the next read or write of the open file starts.
    uint32_t mPosition = 0;
    char mSelectedPath[kMaxPath] = {};
    KxString mPrefix;
};
