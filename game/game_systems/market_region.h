#pragma once
#include <cstdint>

// The market the game is sold in, decided once by the main system's
// constructor from the player's IP country and interface language: word 0
// the United States (and Japan outside a Japanese interface), 1 Japan with
// a Japanese interface, 2 Europe, -1 before it is decided. The records
// owner turns the word into its region code.
class cMarketRegion {
public:
    // A country table number of the player's IP country; 1 without the
    // platform utilities or for a country not in the table.
    static int32_t getCountryNo();
    // Stores the region of the IP country and answers true; a country of
    // no region stores fallback and answers false.
    bool decide(int32_t fallback);
    int32_t getWord() const { return mWord; }
    // The records owner's region code of a word: 0 gives 1, 2 gives 2, 3
    // gives 3, anything else 0.
    static int32_t regionCode(int32_t word);

private:
    int32_t mWord = -1;
};
