#include "platform/gfx/gl_context.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace platform::gfx {

namespace {

constexpr int kGlMajor = 3;
constexpr int kGlMinor = 3;

class EglContext final : public GlContext {
public:
    ~EglContext() override
    {
        if (mDisplay == EGL_NO_DISPLAY)
            return;
        eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (mContext != EGL_NO_CONTEXT)
            eglDestroyContext(mDisplay, mContext);
        if (mSurface != EGL_NO_SURFACE)
            eglDestroySurface(mDisplay, mSurface);
        // The display is the process's one: terminating it would end every
        // other device's context on it too.
    }

    bool open(std::string& error)
    {
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            mDisplay = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (mDisplay == EGL_NO_DISPLAY)
            mDisplay = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (mDisplay == EGL_NO_DISPLAY || !eglInitialize(mDisplay, &major, &minor)) {
            mDisplay = EGL_NO_DISPLAY;
            error = "no EGL display";
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            error = "EGL has no desktop OpenGL";
            return false;
        }
        const bool surfaceless = epoxy_has_egl_extension(mDisplay, "EGL_KHR_surfaceless_context");
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                           surfaceless ? 0 : EGL_PBUFFER_BIT,
                                           EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_BIT,
                                           EGL_RED_SIZE,
                                           8,
                                           EGL_GREEN_SIZE,
                                           8,
                                           EGL_BLUE_SIZE,
                                           8,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(mDisplay, configAttributes, &config, 1, &count) || count == 0) {
            error = "no EGL configuration for OpenGL";
            return false;
        }
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                            kGlMajor,
                                            EGL_CONTEXT_MINOR_VERSION,
                                            kGlMinor,
                                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                            EGL_NONE};
        mContext = eglCreateContext(mDisplay, config, EGL_NO_CONTEXT, contextAttributes);
        if (mContext == EGL_NO_CONTEXT) {
            error = "no OpenGL 3.3 context";
            return false;
        }
        if (!surfaceless) {
            const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            mSurface = eglCreatePbufferSurface(mDisplay, config, pbufferAttributes);
            if (mSurface == EGL_NO_SURFACE) {
                error = "no EGL pbuffer";
                return false;
            }
        }
        return true;
    }

    bool bind() override
    {
        if (eglGetCurrentContext() == mContext)
            return true;
        return eglMakeCurrent(mDisplay, mSurface, mSurface, mContext) == EGL_TRUE;
    }
    void unbind() override { eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    bool hasWindow() const override { return false; }
    void swap() override {}
    void getDrawableSize(uint32_t& width, uint32_t& height) const override { width = height = 0; }

private:
    EGLDisplay mDisplay = EGL_NO_DISPLAY;
    EGLContext mContext = EGL_NO_CONTEXT;
    EGLSurface mSurface = EGL_NO_SURFACE;
};

class SdlGlContext final : public GlContext {
public:
    ~SdlGlContext() override
    {
        if (mContext) {
            SDL_GL_MakeCurrent(mpWindow, nullptr);
            SDL_GL_DeleteContext(mContext);
        }
    }

    bool open(uint64_t window, std::string& error)
    {
        mpWindow = window <= UINT32_MAX ? SDL_GetWindowFromID(uint32_t(window)) : nullptr;
        if (!mpWindow) {
            error = "no such window";
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGlMajor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGlMinor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        mContext = SDL_GL_CreateContext(mpWindow);
        if (!mContext) {
            error = SDL_GetError();
            return false;
        }
        return true;
    }

    bool bind() override
    {
        if (SDL_GL_GetCurrentContext() == mContext && SDL_GL_GetCurrentWindow() == mpWindow)
            return true;
        return SDL_GL_MakeCurrent(mpWindow, mContext) == 0;
    }
    void unbind() override { SDL_GL_MakeCurrent(mpWindow, nullptr); }
    bool hasWindow() const override { return true; }
    void swap() override { SDL_GL_SwapWindow(mpWindow); }
    void getDrawableSize(uint32_t& width, uint32_t& height) const override
    {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(mpWindow, &w, &h);
        width = uint32_t(w);
        height = uint32_t(h);
    }

private:
    SDL_Window* mpWindow = nullptr;
    SDL_GLContext mContext = nullptr;
};

} // namespace

std::unique_ptr<GlContext> createHeadlessGlContext(std::string& error)
{
    auto context = std::make_unique<EglContext>();
    if (!context->open(error))
        return nullptr;
    return context;
}

std::unique_ptr<GlContext> createWindowGlContext(uint64_t window, std::string& error)
{
    auto context = std::make_unique<SdlGlContext>();
    if (!context->open(window, error))
        return nullptr;
    return context;
}

} // namespace platform::gfx
