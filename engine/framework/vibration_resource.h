#pragma once
#include <cstdint>
#include <memory>

#include "engine/framework/resource.h"
#include "engine/math/vector.h"

// A vibration resource ("vib"): numbered entries, each with an optional
// pad part (two motor envelopes) and an optional camera part (a sine
// shake). The data block is kept as read; every list entry, and every
// record of a part that has a kind, is checked at load to lie inside it,
// and the records are read through checked accessors.
class rVibration : public cResource {
    KX_DTI_DECLARE(rVibration)

public:
    static constexpr uint32_t kVersion = 0x20110824;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kEntrySize = 16;
    static constexpr uint32_t kRecordSize = 44;
    // The resource attribute word of the class.
    static constexpr uint32_t kAttr = 22;
    // Part kinds.
    enum Kind : uint8_t { KIND_NONE = 0, KIND_ENVELOPE = 1 };
    static constexpr uint32_t kAttenuationFlag = 0x80000000u;

    // A pad record.
    struct PadRecord {
        uint32_t flags = 0;
        float nearDistance = 0.0f;
        float farDistance = 0.0f;
        float leftStart = 0.0f;
        float leftEnd = 0.0f;
        uint32_t leftDuration = 0;
        float rightStart = 0.0f;
        float rightEnd = 0.0f;
        uint32_t rightDuration = 0;
    };
    // A camera record.
    struct CameraRecord {
        uint32_t flags = 0;
        float nearDistance = 0.0f;
        float farDistance = 0.0f;
        KxVector3 amplitude;
        float targetRatio = 0.0f;
        uint32_t period = 0;
        uint32_t duration = 0;
        uint32_t fadeOut = 0;
    };

    rVibration();
    ~rVibration() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "vib"; }
    // False for a short file, another magic or version, a data size past
    // the file's end, list entries past the data block or a record of a
    // part with a kind that leaves it; nothing is kept then.
    bool load(KxStream* stream) override;
    // The same header (rate rounded) and the data block; true when every
    // byte was written.
    bool save(KxStream* stream) override;
    void unload() override;

    // The kinds of entry n's parts; 0 past the list.
    uint8_t getPadKind(uint32_t n) const;
    uint8_t getCameraKind(uint32_t n) const;
    // False when entry n has no part of kind 1.
    bool getPadRecord(uint32_t n, PadRecord& out) const;
    bool getCameraRecord(uint32_t n, CameraRecord& out) const;

    uint32_t getResourceSize() const { return mDataSize; }
    float getBaseFps() const { return mBaseFps; }
    uint32_t getListNum() const { return mListNum; }
    const uint8_t* getData() const { return mpData.get(); }

private:
    // The word of entry n's part (0 pad, 1 camera); 0 past the list.
    uint32_t partWord(uint32_t n, uint32_t part) const;
    // The record offset of a part with a kind, or false.
    bool recordAt(uint32_t n, uint32_t part, uint32_t& offset) const;

    std::unique_ptr<uint8_t[]> mpData;
    uint32_t mDataSize = 0;
    float mBaseFps = 0.0f;
    uint32_t mListNum = 0;
};
