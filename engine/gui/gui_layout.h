#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"
#include "engine/gui/gui_anim_key.h"
#include "engine/math/hermite_curve.h"

class KxDTI;

// One GUI layout ("gui"): the object trees with their sequences, tracks and
// keys, read as one block. The file's words are never rewritten; every
// index, string and value reference is checked against its table or pool
// and the resolved forms kept in side tables, so a bad file fails the load
// with nothing kept.
class rGUI : public cResource {
    KX_DTI_DECLARE(rGUI)

public:
    static constexpr uint32_t kMagic = 0x00495547; // "GUI\0"
    static constexpr uint32_t kVersion = 0x21F13;
    static constexpr uint32_t kHeaderSize = 0x124;

    // The 30 table offsets from header word 0xA4 on, in their order.
    enum Table : uint32_t {
        TABLE_ANIMATION,
        TABLE_SEQUENCE,
        TABLE_OBJECT,
        TABLE_OBJECT_SEQUENCE,
        TABLE_VALUE,
        TABLE_TRACK,
        TABLE_INSTANCE,
        TABLE_FLOW,
        TABLE_TRACK_GROUP,
        TABLE_BRANCH,
        TABLE_CHOICE,
        TABLE_CALL,
        TABLE_ACTION,
        TABLE_FLOW_REF,
        TABLE_CONDITION,
        TABLE_CHOICE_ENTRY,
        TABLE_VARIABLE,
        TABLE_TEXTURE,
        TABLE_FONT,
        TABLE_EMBEDDED,
        TABLE_MESSAGE,
        TABLE_CHILD,
        TABLE_RESOURCE,
        TABLE_ENTRY52,
        TABLE_STRING,
        TABLE_KEY,
        TABLE_BYTE_POOL,
        TABLE_WORD_POOL,
        TABLE_VECTOR_POOL,
        TABLE_EXTRA,
        kTableNum
    };

    struct Animation {
        uint32_t mId = 0;
        uint16_t mObjectNum = 0;
        uint16_t mSequenceNum = 0;
        uint16_t mDrawNum = 0;
        uint16_t mBindingNum = 0;
        uint32_t mFirstObject = 0;
        const char* mpName = nullptr;
        uint32_t mFirstSequence = 0;
    };

    struct Sequence {
        uint32_t mId = 0;
        uint32_t mLength = 0;
        const char* mpName = nullptr;
    };

    struct Object {
        uint32_t mId = 0;
        uint8_t mValueNum = 0;
        uint8_t mSlotNum = 0;
        int32_t mNext = -1;
        int32_t mChild = -1;
        const char* mpName = nullptr;
        // Null when the class id names no class.
        const KxDTI* mpClass = nullptr;
        uint32_t mFirstValue = 0;
        uint32_t mFirstObjectSequence = 0;
        // The extra data, null for none.
        const uint8_t* mpExtra = nullptr;
    };

    struct ObjectSequence {
        uint16_t mFlags = 0;
        uint8_t mValueNum = 0;
        uint8_t mTrackNum = 0;
        uint16_t mLoopStart = 0;
        uint16_t mLoopEnd = 0;
        uint32_t mFirstValue = 0;
        uint32_t mFirstTrack = 0;
    };

    struct Value {
        const char* mpName = nullptr;
        // Kind and stored value as applyValue takes them.
        nGUI::ValueRecord mRecord;
    };

    struct Track {
        const char* mpName = nullptr;
        uint32_t mTargetId = 0;
        uint32_t mFirstKey = 0;
        // Keys and values as the evaluator reads them.
        nGUI::AnimTrack mTrack;
    };

    rGUI() = default;
    ~rGUI() override;

    const char* getExtension() override { return "gui"; }
    bool load(KxStream* stream) override;
    void unload() override;

    bool isLoaded() const { return mpData != nullptr; }
    uint32_t getAttributes() const { return mAttributes; }
    // Bit 0 loaded, bits 1-2 BaseZ, bit 3 FrameRateMode, bits 4-5
    // LanguageSettingNo.
    uint32_t getSettings() const { return mSettings; }
    uint32_t getScreenWidth() const { return mScreenWidth; }
    uint32_t getScreenHeight() const { return mScreenHeight; }
    // Header words 0x10 and 0x14, low word first.
    uint64_t getHeaderPair() const;
    // A header word; 0 when nothing is loaded or past the header.
    uint32_t getHeaderWord(uint32_t offset) const;

    // Entries of a table; 0 for a table the file leaves out.
    uint32_t getCount(Table table) const { return mCounts[table]; }

    // Bounds-checked record access: null past the table.
    const Animation* getAnimation(uint32_t index) const { return at(mAnimations, index); }
    const Sequence* getSequence(uint32_t index) const { return at(mSequences, index); }
    const Object* getObject(uint32_t index) const { return at(mObjects, index); }
    const ObjectSequence* getObjectSequence(uint32_t index) const { return at(mObjectSequences, index); }
    const Value* getValue(uint32_t index) const { return at(mValues, index); }
    const Track* getTrack(uint32_t index) const { return at(mTracks, index); }

    // The animation record with the id and its index; null with the count as
    // index when there is none.
    const Animation* findAnimation(uint32_t id, uint32_t* index) const;

private:
    template <class T>
    static const T* at(const std::vector<T>& table, uint32_t index)
    {
        return index < table.size() ? &table[index] : nullptr;
    }

    bool validateAndResolve();
    void clearTables();

    uint8_t* mpData = nullptr;
    uint32_t mDataSize = 0;
    uint32_t mAttributes = 0;
    uint32_t mSettings = 1u << 1; // BaseZ 1
    uint32_t mScreenWidth = 0;
    uint32_t mScreenHeight = 0;
    uint32_t mCounts[kTableNum] = {};

    std::vector<Animation> mAnimations;
    std::vector<Sequence> mSequences;
    std::vector<Object> mObjects;
    std::vector<ObjectSequence> mObjectSequences;
    std::vector<Value> mValues;
    std::vector<Track> mTracks;
    std::vector<nGUI::AnimKey> mKeys;
    std::vector<KxHermiteCurve> mCurves;
    // String addresses of text values (value entries, then track keys).
    std::vector<const char*> mTexts;
};
