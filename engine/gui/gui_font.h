#pragma once
#include "engine/framework/resource.h"

// A bitmap font of the GUI ("gfd"). This form knows the file by its magic
// only; glyphs, pages and metrics come with the font reader.
class rGUIFont : public cResource {
    KX_DTI_DECLARE(rGUIFont)

public:
    static constexpr uint32_t kMagic = 0x00444647; // "GFD\0"

    const char* getExtension() override { return "gfd"; }
    bool load(KxStream* stream) override;

    // One step of copying glyphs into the dynamic cache; true when no copy
    // work is pending. This form caches nothing, so it is always done.
    virtual bool stepLoader() { return true; }
    // The next font of the GUI system's loader queue.
    rGUIFont* getLoaderNext() const { return mpLoaderNext; }
    void setLoaderNext(rGUIFont* font) { mpLoaderNext = font; }

private:
    rGUIFont* mpLoaderNext = nullptr;
};
