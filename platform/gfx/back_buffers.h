#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/device.h"

namespace platform::gfx {

// The back buffers of a swap chain: the chain holds one reference to each
// and hands out more.
template <class SurfaceType>
class BackBuffers {
public:
    BackBuffers() = default;
    BackBuffers(const BackBuffers&) = delete;
    BackBuffers& operator=(const BackBuffers&) = delete;
    ~BackBuffers()
    {
        for (SurfaceType* surface : mBuffers)
            surface->release();
    }

    void add(SurfaceType* surface) { mBuffers.push_back(surface); }
    SurfaceType* operator[](uint32_t index) const { return mBuffers[index]; }
    Result get(uint32_t index, Surface** out) const
    {
        *out = nullptr;
        if (index >= mBuffers.size())
            return Result::InvalidCall;
        mBuffers[index]->addRef();
        *out = mBuffers[index];
        return Result::Ok;
    }
    // The program holds one of them.
    bool held() const
    {
        for (SurfaceType* surface : mBuffers)
            if (surface->getRefCount() > 1)
                return true;
        return false;
    }

private:
    std::vector<SurfaceType*> mBuffers;
};

} // namespace platform::gfx
