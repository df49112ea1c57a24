#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"
#include "engine/gui/gui_anim_key.h"
#include "engine/math/hermite_curve.h"

class KxDTI;
class rTexture;
namespace nDraw {
class VertexBuffer;
}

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
        // The extra data, null for none, and the bytes from it to the end
        // of the block, which readers of it stay within.
        const uint8_t* mpExtra = nullptr;
        uint32_t mExtraSize = 0;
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

    struct Instance {
        uint32_t mId = 0;
        int32_t mNext = -1;
        int32_t mChild = -1;
        uint16_t mValueNum = 0;
        const char* mpName = nullptr;
        const KxDTI* mpClass = nullptr;
        uint32_t mFirstValue = 0;
        const uint8_t* mpExtra = nullptr;
        uint32_t mExtraSize = 0;
    };

    // Flow program records; indices stay indices, -1 for none, each checked
    // against its table at load.
    struct FlowItem {
        uint32_t mId = 0;
        uint32_t mKind = 0;
        const char* mpName = nullptr;
        // By kind: 0 next item (-1 none), 2 track group, 3 branch list,
        // 4 choice list, 5 call entry.
        int32_t mRef = -1;
    };
    struct TrackGroup {
        uint32_t mLength = 0;
        uint32_t mTrackNum = 0;
        uint32_t mFirstTrack = 0;
        uint32_t mActionNum = 0;
        uint32_t mEndKind = 0;
        uint32_t mParameter = 0;
        int32_t mNext = -1;
        uint32_t mFirstAction = 0;
    };
    struct Action {
        uint32_t mKind = 0;
        uint32_t mId = 0;
        uint32_t mValue = 0;
        const char* mpName = nullptr;
    };
    // Branch and choice lists: a run of entries.
    struct List {
        uint32_t mCount = 0;
        uint32_t mFirst = 0;
    };
    struct ChoiceEntry {
        uint32_t mKind = 0;
        uint32_t mConditionNum = 0;
        int32_t mChosen = -1;
        int32_t mFirstCondition = -1;
    };
    struct Condition {
        int32_t mValue = 0;
        uint32_t mOperator = 0;
        uint32_t mId = 0;
    };
    struct Call {
        int32_t mCalled = -1;
        int32_t mContinue = -1;
    };
    struct Variable {
        uint32_t mId = 0;
        const char* mpName = nullptr;
        const KxDTI* mpClass = nullptr;
        // Words 16, 20 and 24: initial, minimum and maximum value, as i32 or
        // f32 bits by class.
        uint32_t mInit = 0;
        uint32_t mMin = 0;
        uint32_t mMax = 0;
    };

    // Texture, font, message, child layout and resource entries: the
    // resource stays null until it is found.
    struct ResourceEntry {
        uint32_t mId = 0;
        const char* mpPath = nullptr;
        // Texture entries only.
        const char* mpName = nullptr;
        uint32_t mFlags = 0;
        // Resource entries only: null when the class id names no class.
        const KxDTI* mpClass = nullptr;
        cResource* mpResource = nullptr;
        // Texture entries only: the texel rectangle (left, top, right,
        // bottom), the same in texture coordinates, and the reciprocal size.
        int16_t mTexels[4] = {};
        float mUV[4] = {};
        float mInvWidth = 0.0f;
        float mInvHeight = 0.0f;
    };

    rGUI();
    ~rGUI() override;

    const char* getExtension() override { return "gui"; }
    void registerProperties(KxPropertyList* list) override;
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

    const Instance* getInstance(uint32_t index) const { return at(mInstances, index); }
    const FlowItem* getFlowItem(uint32_t index) const { return at(mFlowItems, index); }
    const TrackGroup* getTrackGroup(uint32_t index) const { return at(mTrackGroups, index); }
    const Action* getAction(uint32_t index) const { return at(mActions, index); }
    const List* getBranchList(uint32_t index) const { return at(mBranches, index); }
    const List* getChoiceList(uint32_t index) const { return at(mChoices, index); }
    const ChoiceEntry* getChoiceEntry(uint32_t index) const { return at(mChoiceEntries, index); }
    const Call* getCall(uint32_t index) const { return at(mCalls, index); }
    const Variable* getVariable(uint32_t index) const { return at(mVariables, index); }
    // A flow item reference; -1 past the table.
    int32_t getFlowRef(uint32_t index) const { return index < mFlowRefs.size() ? mFlowRefs[index] : -1; }
    // Condition index of the table that has no count; false outside the
    // runs the choice entries name.
    bool getCondition(uint32_t index, Condition* out) const;
    // Header word 0x24: the top instance, null for -1.
    const Instance* getTopInstance() const { return mTopInstance < 0 ? nullptr : &mInstances[mTopInstance]; }
    // Header words 0x11C and 0x8C: the instance event tracks.
    uint32_t getFirstEventTrack() const { return mFirstEventTrack; }
    uint32_t getEventTrackNum() const { return mEventTrackNum; }
    // Header word 0xA0: the start flow item, -1 for none.
    int32_t getStartFlowItem() const { return mStartFlowItem; }
    // The vertex block (24-byte vertices); null when empty.
    const uint8_t* getVertexBlock() const { return mpVertices; }
    uint32_t getVertexBlockSize() const { return mpVertices ? mVertexBlockSize : 0; }
    // The vertex block copied into a dynamic vertex buffer; null when empty.
    nDraw::VertexBuffer* getVertexBuffer() const { return mpVertexBuffer; }

    // Linear search by id; null when the table is missing or the id absent.
    const ResourceEntry* findTexture(uint32_t id) const { return findEntry(TABLE_TEXTURE, id); }
    const ResourceEntry* findFont(uint32_t id) const { return findEntry(TABLE_FONT, id); }
    const ResourceEntry* findMessage(uint32_t id) const { return findEntry(TABLE_MESSAGE, id); }
    const ResourceEntry* findChildLayout(uint32_t id) const { return findEntry(TABLE_CHILD, id); }
    const ResourceEntry* findResource(uint32_t id) const { return findEntry(TABLE_RESOURCE, id); }

    // Objects of the embedded-object table (font filters and the like), in
    // table order; an empty slot for a class id of 0 or one that names no
    // creatable class.
    uint32_t getEmbeddedObjectNum() const { return uint32_t(mEmbedded.size()); }
    KxObject* getEmbeddedObject(uint32_t index) const
    {
        return index < mEmbedded.size() ? mEmbedded[index].mpObject : nullptr;
    }
    // By the object id the table gives it; null when absent.
    KxObject* findEmbeddedObject(uint32_t id) const;

    // Puts the texture (and the caller's reference) into the entry, taking
    // its reciprocal size and the texture coordinates of the texel
    // rectangle from it. Returns the previous texture, whose reference the
    // caller now owns; null when no entry has the id (nothing changes).
    cResource* replaceTexture(uint32_t id, rTexture* texture);

private:
    bool getUseAlphaMask() const { return (mAttributes & 1) != 0; }
    void setUseAlphaMask(bool on) { mAttributes = (mAttributes & ~1u) | (on ? 1u : 0u); }
    bool get3D() const { return (mAttributes & 2) != 0; }
    void set3D(bool on) { mAttributes = (mAttributes & ~2u) | (on ? 2u : 0u); }
    uint32_t getBaseZ() const { return (mSettings >> 1) & 3; }
    void setBaseZ(uint32_t value) { mSettings = (mSettings & ~(3u << 1)) | ((value & 3) << 1); }
    uint32_t getFrameRateMode() const { return (mSettings >> 3) & 1; }
    void setFrameRateMode(uint32_t value) { mSettings = (mSettings & ~(1u << 3)) | ((value & 1) << 3); }
    uint32_t getLanguageSettingNo() const { return (mSettings >> 4) & 3; }
    void setLanguageSettingNo(uint32_t value) { mSettings = (mSettings & ~(3u << 4)) | ((value & 3) << 4); }

    template <class T>
    static const T* at(const std::vector<T>& table, uint32_t index)
    {
        return index < table.size() ? &table[index] : nullptr;
    }

    bool validateAndResolve();
    // Instances, the flow program's tables and the resource entries.
    bool validateInstancesAndFlow();
    bool validateEntries();
    const ResourceEntry* findEntry(Table table, uint32_t id) const;
    // Gets the textures, fonts, messages, child layouts and resource entries'
    // resources from the resource system; unload releases each one got.
    void resolveResources();
    // Creates the embedded objects and applies their values; false when
    // the table runs past the block.
    bool createEmbeddedObjects();
    void deleteEmbeddedObjects();
    void releaseResources();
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
    std::vector<Instance> mInstances;
    std::vector<FlowItem> mFlowItems;
    std::vector<TrackGroup> mTrackGroups;
    std::vector<Action> mActions;
    std::vector<List> mBranches;
    std::vector<List> mChoices;
    std::vector<ChoiceEntry> mChoiceEntries;
    std::vector<Call> mCalls;
    std::vector<Variable> mVariables;
    std::vector<int32_t> mFlowRefs;
    std::vector<Condition> mConditions;
    // Per table: texture, font, message, child layout, resource.
    std::vector<ResourceEntry> mEntries[5];
    // The object id lives beside the object: the classes have no common id word.
    struct Embedded {
        uint32_t mId = 0;
        KxObject* mpObject = nullptr;
    };
    std::vector<Embedded> mEmbedded;
    int32_t mTopInstance = -1;
    int32_t mStartFlowItem = -1;
    uint32_t mFirstEventTrack = 0;
    uint32_t mEventTrackNum = 0;
    const uint8_t* mpVertices = nullptr;
    nDraw::VertexBuffer* mpVertexBuffer = nullptr;
    uint32_t mVertexBlockSize = 0;
};
