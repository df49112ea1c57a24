#pragma once
#include <cstdint>

#include "engine/framework/resource_system.h"

// Where a tool finds the remote resource list: a reflected record that tools
// create through its type record; the program itself never reads it.
class sResource::RemoteInfo : public KxObject {
    KX_DTI_DECLARE(RemoteInfo)

public:
    static constexpr uint32_t kTextSize = 64;

    RemoteInfo();
    void registerProperties(KxPropertyList* list) override;

    const char* getFileName() const { return mFileName.text; }
    const char* getPCName() const { return mPCName.text; }
    const char* getFolderName() const { return mFolderName.text; }
    // Each setter keeps at most 63 characters.
    void setFileName(const char* text) { mFileName.set(text); }
    void setPCName(const char* text) { mPCName.set(text); }
    void setFolderName(const char* text) { mFolderName.set(text); }

    bool mEnable = false;

private:
    struct Text {
        char text[kTextSize] = {};
        uint32_t length = 0;
        void set(const char* source);
    };

    Text mFileName;
    Text mPCName;
    Text mFolderName;
};
