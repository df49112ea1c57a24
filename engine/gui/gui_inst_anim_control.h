#pragma once
#include <vector>

#include "engine/gui/gui_inst_anim_variable.h"

// An animation instance that maps its variable's value to a frame range or
// a sequence of its tree through a table of control entries (the instance
// record's extra data), and plays that range forward or back, once or
// looping.
class cGUIInstAnimControl : public cGUIInstAnimVariable {
    KX_DTI_DECLARE(cGUIInstAnimControl)

public:
    static constexpr uint32_t kEntrySize = 20;
    static constexpr uint32_t ENTRY_LOOP = 1u << 0;
    static constexpr uint32_t ENTRY_REVERSE = 1u << 1;

    struct ControlEntry {
        uint32_t mFlags = 0;
        int32_t mValue = 0;
        // Frame-range mode.
        float mStart = 0.0f;
        float mEnd = 0.0f;
        // Sequence mode.
        uint32_t mSequenceId = 0;
    };

    cGUIInstAnimControl() = default;

    void registerProperties(KxPropertyList* list) override;
    void initialize() override;
    // Ended when no entry plays.
    bool isEnd() override { return mpCurrent == nullptr; }
    void update(float frames) override;
    void frameReset() override;
    // A u32 count, then the entries; a count that would run past the data
    // gives none.
    void setExtraData(const uint8_t* data, uint32_t size) override;
    void copyClassData(cGUIInstance* clone) override;

    uint32_t getEntryNum() const { return uint32_t(mEntries.size()); }
    const ControlEntry* getCurrentEntry() const { return mpCurrent; }
    float getPosition() const { return mPosition; }
    bool getUseSequence() const { return mUseSequence; }
    void setUseSequence(bool on) { mUseSequence = on; }

private:
    const ControlEntry* findEntry(int32_t value) const;
    // The base update by frames.
    void advance(float frames) { cGUIInstAnimation::update(frames); }
    // The frame set and applied, the tree updated by 0.
    void jumpFrame(float frame);
    void restartEntry();
    // Plays the range start-end of the current entry (sequence mode: 0 to
    // the sequence length); with sequence, its end clears the sequence.
    void playRange(float frames, float start, float end, bool sequence);

    int32_t mControlValue = -1;
    float mPosition = 0.0f;
    bool mUseSequence = false;
    std::vector<ControlEntry> mEntries;
    const ControlEntry* mpCurrent = nullptr;
};
