#pragma once
#include <cstdint>

// The caller's object whose member functions the static partitions (trees
// and grids) call for every candidate leaf. Callers derive from it and cast
// their member function to cLeafQueryContext::Callback.
class cLeafQueryContext {
public:
    // (argument, leaf number, visit stamps of a grid item or null); nonzero
    // is a hit.
    using Callback = int32_t (cLeafQueryContext::*)(void* argument, uint32_t leaf, void* stamps);
    // The grids' per-cell form: (cell x, cell z, item number, argument,
    // visit stamps).
    using CellCallback = int32_t (cLeafQueryContext::*)(int32_t x, int32_t z, uint32_t item, void* argument,
                                                        void* stamps);
};
