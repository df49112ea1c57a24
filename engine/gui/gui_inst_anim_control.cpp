#include "engine/gui/gui_inst_anim_control.h"

#include "engine/core/property/property_list.h"
#include "engine/framework/little_endian.h"
#include "engine/gui/gui_obj_root.h"
#include "engine/gui/gui_variable.h"

KX_DTI_DEFINE(cGUIInstAnimControl, cGUIInstAnimVariable, 0, 0)

void cGUIInstAnimControl::registerProperties(KxPropertyList* list)
{
    cGUIInstAnimVariable::registerProperties(list);
    using P = KxProperty;
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &cGUIInstAnimControl::getUseSequence, &cGUIInstAnimControl::setUseSequence>(
            this, "UseSequence"));
}

void cGUIInstAnimControl::setExtraData(const uint8_t* data, uint32_t size)
{
    mEntries.clear();
    mpCurrent = nullptr;
    if (!data || size < 4)
        return;
    const uint64_t count = nLittleEndian::read32(data);
    if (4 + count * kEntrySize > size)
        return;
    mEntries.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 4 + i * kEntrySize;
        ControlEntry& entry = mEntries[i];
        entry.mFlags = nLittleEndian::read32(e + 4);
        entry.mValue = int32_t(nLittleEndian::read32(e + 8));
        entry.mStart = nLittleEndian::readF32(e + 12);
        entry.mEnd = nLittleEndian::readF32(e + 16);
        entry.mSequenceId = nLittleEndian::read32(e + 12);
    }
}

void cGUIInstAnimControl::copyClassData(cGUIInstance* clone)
{
    if (clone->getDTI()->isKindOf(&cGUIInstAnimControl::DTI()))
        static_cast<cGUIInstAnimControl*>(clone)->mEntries = mEntries;
}

void cGUIInstAnimControl::initialize()
{
    cGUIInstAnimVariable::initialize();
    mControlValue = -1;
    mpCurrent = nullptr;
}

const cGUIInstAnimControl::ControlEntry* cGUIInstAnimControl::findEntry(int32_t value) const
{
    for (const ControlEntry& entry : mEntries)
        if (entry.mValue == value)
            return &entry;
    return nullptr;
}

void cGUIInstAnimControl::jumpFrame(float frame)
{
    mFrame = frame;
    applyFrameToTree(frame, false);
    if (mpTree)
        mpTree->update(0.0f);
}

void cGUIInstAnimControl::restartEntry()
{
    const bool reversed = (mpCurrent->mFlags & ENTRY_REVERSE) != 0;
    if (mUseSequence) {
        if (getSequenceId() != mpCurrent->mSequenceId && mpTree) {
            mpTree->setSequence(mpCurrent->mSequenceId);
            mFrame = 0.0f;
        }
        mPosition = 0.0f;
        if (reversed) {
            mPosition = float(getSequenceLength());
            startAt(mPosition, false);
        }
        return;
    }
    jumpFrame(reversed ? mpCurrent->mEnd : mpCurrent->mStart);
    mFlags |= FLAG_PLAY;
    mPosition = mFrame;
}

void cGUIInstAnimControl::frameReset()
{
    if (!mpCurrent)
        mpCurrent = findEntry(mControlValue);
    if (mpCurrent)
        restartEntry();
}

void cGUIInstAnimControl::update(float frames)
{
    if (!mpVariable)
        return;
    const int32_t value = int32_t(mpVariable->getValueWord());
    if (mpVariable->isChanged() || value != mControlValue) {
        mControlValue = value;
        mpCurrent = findEntry(value);
        if (mpCurrent) {
            restartEntry();
            frames = 0.0f;
        }
    }
    if (!mpCurrent) {
        advance(0.0f);
        return;
    }
    if (!mUseSequence) {
        playRange(frames, mpCurrent->mStart, mpCurrent->mEnd, false);
        return;
    }
    if (getSequenceId() == kNoId) {
        if (mpTree)
            mpTree->update(0.0f);
        return;
    }
    playRange(frames, 0.0f, float(getSequenceLength()), true);
}

void cGUIInstAnimControl::playRange(float frames, float start, float end, bool sequence)
{
    const bool loop = (mpCurrent->mFlags & ENTRY_LOOP) != 0;
    const float step = start == end ? 0.0f : mSpeed * frames;
    auto finish = [&] {
        mpCurrent = nullptr;
        if (sequence)
            setSequenceId(kNoId);
    };
    if (!(mpCurrent->mFlags & ENTRY_REVERSE)) {
        mPosition += step;
        if (mPosition < end) {
            advance(frames);
            return;
        }
        advance(end - mFrame);
        if (!loop) {
            finish();
        } else if (mPosition >= end + 1.0f) {
            jumpFrame(start);
            advance(mPosition - (end + 1.0f));
            mPosition = mFrame;
        }
        return;
    }
    mPosition -= step;
    if (mPosition > start) {
        advance(-frames);
        return;
    }
    advance(start - mFrame);
    if (!loop) {
        finish();
    } else if (mPosition <= start - 1.0f) {
        jumpFrame(end);
        advance(mPosition - (start - 1.0f));
        mPosition = mFrame;
    }
}
