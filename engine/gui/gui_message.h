#pragma once
#include <cstdint>

#include "engine/framework/resource.h"

// The message texts of GUI layouts ("gmd"): numbered zero-terminated UTF-8
// texts and an optional table of labels hashed into 256 chains. Label text
// offsets and coded links are kept as read beside the resolved pointers, so
// a save writes back the words the file held.
class rGUIMessage : public cResource {
    KX_DTI_DECLARE(rGUIMessage)

public:
    static constexpr uint32_t kMagic = 0x00444D47; // "GMD\0"
    static constexpr uint32_t kVersion = 0x10302;
    static constexpr uint32_t kBucketNum = 256;
    // Bit of a label's index word: the text must match too, not only the
    // three hashes.
    static constexpr uint32_t kIndexCompare = 0x80000000u;

    struct Label {
        uint32_t mIndex;
        uint32_t mHash2;
        uint32_t mHash3;
        const char* mpText;
        Label* mpNext;
        // As read: the text's offset in the label block and the coded link.
        uint32_t mTextOffset;
        uint32_t mNextCode;
    };

    rGUIMessage() = default;
    ~rGUIMessage() override;

    const char* getExtension() override { return "gmd"; }
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override { clear(); }
    void clear();

    // Message n; "" when n is not below the message count.
    const char* getMessage(uint32_t n) const;
    const Label* findLabel(const char* label) const;
    // The label's message number; -1 when the label is absent.
    int32_t getIndex(const char* label) const;

    uint32_t getVersion() const { return mVersion; }
    uint32_t getAttribute() const { return mAttribute; }
    uint64_t getStamp() const { return mStamp; }
    uint32_t getLabelNum() const { return mLabelNum; }
    const Label* getLabels() const { return mpLabels; }
    uint32_t getMessageNum() const { return mMessageNum; }
    const char* getName() const { return mpName; }

private:
    bool read(KxStream* stream);
    bool resolveLabels();
    bool buildMessageTable();

    uint32_t mVersion = kVersion;
    uint32_t mAttribute = 0xFFFFFFFF;
    uint64_t mStamp = 0;
    uint32_t mLabelNum = 0;
    Label* mpLabels = nullptr;
    uint32_t mLabelTextSize = 0;
    char* mpLabelText = nullptr;
    uint32_t mMessageNum = 0;
    char* mpName = nullptr;
    uint32_t mNameLength = 0;
    uint32_t mMessageTextSize = 0;
    char* mpMessageText = nullptr;
    const char** mpMessageTable = nullptr;
    Label* mpBucket[kBucketNum] = {};
    uint32_t mBucketCode[kBucketNum] = {};
};
