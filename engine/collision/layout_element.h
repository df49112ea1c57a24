#pragma once
#include <cstdint>

namespace nZone {

// One zone of a zone layout; here only the indices through which its bounds
// record is found.
class cLayoutElement {
public:
    // Position in its layout's element array (the layout builds one element
    // per resource element, in order).
    uint32_t mIndex = 0;
    // Position inside its resource group's element list, as stored in the
    // zone file.
    uint32_t mIndexOfLayoutGroup = 0;
};

} // namespace nZone
