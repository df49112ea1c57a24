#pragma once
#include <cstdint>

// Lays out a message into a chain of commands taken from the GUI system's
// pool. This form holds the command node only.
class cGUIMessageAnalyzer {
public:
    // One node of a laid-out message: kind, flags, the link to the next node
    // and seven kind-specific words; a kind-22 command owns the memory block
    // in mpBlock.
    struct Command {
        static constexpr uint8_t KIND_BLOCK = 22;

        uint8_t mKind;
        uint8_t mFlags;
        Command* mpNext;
        uint32_t mWords[7];
        void* mpBlock;
    };
};
