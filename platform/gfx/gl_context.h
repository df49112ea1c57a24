#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform::gfx {

// An OpenGL 3.3 context (compatibility profile: the translated shaders use
// the built-in varyings) and, for a window, the surface it presents to.
// Owned by the OpenGL device, which holds its lock around every use: bind()
// makes the context current on the calling thread and unbind() lets go of
// it, so that any thread may call the device.
class GlContext {
public:
    virtual ~GlContext() = default;
    virtual bool bind() = 0;
    virtual void unbind() = 0;
    // False for a context without a window: there is nothing to swap.
    virtual bool hasWindow() const = 0;
    virtual void swap() = 0;
    // The drawing area of the window; 0 x 0 without one.
    virtual void getDrawableSize(uint32_t& width, uint32_t& height) const = 0;
};

// A context without a display, on EGL (Mesa's surfaceless platform, else
// the default display with a 1x1 pbuffer). Null with the reason in error.
std::unique_ptr<GlContext> createHeadlessGlContext(std::string& error);
// A context drawing into an SDL window (the window system's WindowId).
std::unique_ptr<GlContext> createWindowGlContext(uint64_t window, std::string& error);

} // namespace platform::gfx
