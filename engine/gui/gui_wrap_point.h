#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

namespace nGUI {

// A character after which a text line may break; the GUI system keeps the
// list that text layout consults.
class WrapPoint : public KxObject {
    KX_DTI_DECLARE(WrapPoint)

public:
    WrapPoint() = default;
    WrapPoint(uint32_t code, bool newLineAfterContinued, bool valid)
        : mUnicode(code), mNewLineAfterContinued(newLineAfterContinued), mValid(valid)
    {}

    void registerProperties(KxPropertyList* list) override;

    uint32_t getUnicode() const { return mUnicode; }
    bool getNewLineAfterContinued() const { return mNewLineAfterContinued; }
    bool getValid() const { return mValid; }

private:
    uint32_t mUnicode = 0;
    bool mNewLineAfterContinued = false;
    bool mValid = false;
};

} // namespace nGUI
