#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/framework/app.h"
#include "engine/framework/system.h"
#include "engine/render/draw.h"
#include "engine/render/frame_memory.h"
#include "platform/event.h"
#include "platform/gfx/device.h"
#include "platform/thread.h"

namespace nDraw {
class Resource;
class Buffer;
class Scene;
struct SceneDesc;
class RenderTargetView;
class Texture;
class VertexBuffer;
class IndexBuffer;
class SamplerState;
class RenderTargetView;
class ExternalRegion;
} // namespace nDraw

// The render system: owns the graphics device and the lists that keep draw
// resources safe across threads and device resets (deferred releases,
// device objects, shared textures). One exists while the renderer runs;
// draw resources reach it through mpInstance.
class sRender : public cSystem {
    KX_DTI_DECLARE(sRender)

public:
    // Creation flag: leave the output linear (no sRGB back buffer).
    static constexpr uint32_t FLAG_NO_SRGB = 0x200;
    // Creation flag: never use the rendering thread.
    static constexpr uint32_t FLAG_NO_RENDER_THREAD = 0x80;
    // Tag slots of each half's tag buffer: half to record, half to sort.
    static constexpr uint32_t kTagSlots = 262144;
    // Branch levels submission follows; deeper ones are skipped.
    static constexpr uint32_t kSubmitDepth = 8;
    // Bytes of command and vertex memory and indices move keeps back from
    // the main recording for the late layers.
    static constexpr uint32_t kFrameReserve = 131072;
    // Pending display changes, carried out together by updateDisplay.
    enum DisplayChange : uint32_t {
        DISPLAY_WINDOW_MODE = 0x1,
        DISPLAY_REFRESH_RATE = 0x2,
        DISPLAY_SIZE = 0x4,
        DISPLAY_DEVICE_LOST = 0x10,
        DISPLAY_PRESENT_INTERVAL = 0x20,
        DISPLAY_SCENE_FORMAT = 0x40,
        DISPLAY_ANTI_ALIAS = 0x80,
        DISPLAY_MULTI_GPU = 0x100,
    };
    enum Aspect : uint32_t { ASPECT_DEFAULT = 0, ASPECT_4_3 = 1, ASPECT_16_9 = 2, ASPECT_16_10 = 3 };
    static constexpr uint32_t kMaxResolutionItems = 256;
    static constexpr uint32_t kMaxRefreshRateItems = 32;
    static constexpr uint32_t kMaxAntiAliasValue = 10;

    struct Size {
        uint32_t width = 0;
        uint32_t height = 0;
        bool operator==(const Size&) const = default;
    };
    struct Rect {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        bool operator==(const Rect&) const = default;
    };
    // One accepted adapter mode.
    struct DisplayMode {
        std::string sizeText; // "%dx%d"
        std::string rateText; // "%.2fHz"
        uint32_t width = 0;
        uint32_t height = 0;
        float rate = 0;
    };
    // A choice of an enumerated configuration item; the name lives in the
    // entry, so the item tables can point at it.
    struct Item {
        Item() = default;
        Item(const std::string& text, int32_t v) : value(v) { text.copy(name, sizeof(name) - 1); }
        char name[64] = {};
        int32_t value = 0;
    };
    // Sample-count masks per colour format (bit 1 two samples, 2 four, 3
    // eight, 4 sixteen) and coverage-mode masks (bits 1, 2, 4, 8), for
    // A8R8G8B8, A16B16G16R16F and A2B10G10R10; blendable target bits 1, 2, 4.
    struct DeviceInfo {
        uint32_t multisample[3] = {};
        uint32_t coverage[3] = {};
        uint32_t blendable = 0;
    };
    // Format capability bits.
    enum FormatCap : uint32_t {
        CAP_FLOAT16_TARGET = 0x2, // A16B16G16R16F targets
        CAP_A2B10G10R10_TARGET = 0x4,
        CAP_FORMAT38_TARGET = 0x8,
    };

    sRender();
    // Takes the device; the render size is the back buffer's.
    sRender(std::unique_ptr<platform::gfx::Device> device, uint32_t width, uint32_t height, uint32_t flags);
    // Deletes every resource still waiting for release.
    ~sRender() override;

    static sRender* mpInstance;
    // Only stored here; screen capture changes it while recording.
    float mMipLODBias = 0.0f;

    void registerProperties(KxPropertyList* list) override;
    // 1 / the last submission's seconds; 0.01 before the first.
    float getRenderFps() const;
    float getGamma() const { return mGamma; }
    // Takes effect at the next frame begin.
    void setGamma(float gamma)
    {
        mGamma = gamma;
        mbGammaDirty = true;
    }

    platform::gfx::Device* getDevice() const { return mpDevice.get(); }
    uint32_t getFrame() const { return mFrame.load(std::memory_order_acquire); }
    // 1, or 2 while the rendering thread runs.
    uint32_t getFramesInFlight() const { return mFramesInFlight; }
    void setFramesInFlight(uint32_t frames) { mFramesInFlight = frames; }
    // The frame parity that picks per-frame resources.
    uint32_t getBufferIndex() const { return getFrame() & 1; }
    // Joint count above which skinned models use the default skinning variant.
    uint32_t getSkinningBorder() const { return mSkinningBorder; }
    void setSkinningBorder(uint32_t joints) { mSkinningBorder = joints; }
    uint32_t getRenderWidth() const { return mRenderWidth; }
    uint32_t getRenderHeight() const { return mRenderHeight; }
    bool isSRGB() const { return mbSRGB; }
    // Lighting values the scene's draw set-ups read.
    bool getDeferredLightingHybridLighting() const { return mbDeferredLightingHybridLighting; }
    void setDeferredLightingHybridLighting(bool on) { mbDeferredLightingHybridLighting = on; }
    bool getDeferredLightingForcedForwardRendering() const { return mbDeferredLightingForcedForwardRendering; }
    // "AltAntiAlias": 0 none, 1-3 the edge filter's quality.
    int32_t getAltAntiAlias() const { return mAltAntiAlias; }
    void setAltAntiAlias(int32_t value) { mAltAntiAlias = value; }
    float getDeferredLightingDiffuseLuminanceThreshold() const { return mDeferredLightingDiffuseLuminanceThreshold; }
    float getHalfLambertBlendCoeff() const { return mHalfLambertBlendCoeff; }
    bool isDeviceLost() const { return mbDeviceLost.load(std::memory_order_acquire); }
    void setDeviceLost(bool lost) { mbDeviceLost.store(lost, std::memory_order_release); }
    uint32_t getFormatCaps() const { return mFormatCaps; }
    void setFormatCaps(uint32_t caps) { mFormatCaps = caps; }
    // Multisample capability words of an engine format (2, 6, 38, 39 or
    // 40): bits 0-3 of word 0 for indices 0-3, bits 0-4 of word 1 for 4-8.
    uint32_t getMultisampleCaps(uint32_t engineFormat, uint32_t word) const;
    void setMultisampleCaps(uint32_t engineFormat, uint32_t word0, uint32_t word1);
    // Largest texture side the device accepts.
    uint32_t getMaxTextureSize() const { return mMaxTextureSize; }

    // Ends the program for a failing device result: out-of-memory results
    // with "ERR08 : Memory overrun.", invalid calls with "ERR09 :
    // Unsupported function.", others with "<result name> : <text>".
    static void checkResult(platform::gfx::Result result, const char* text);

    // A resource whose last reference went while the device may still read
    // it; deleted at the first frame end past its stamp.
    void deferRelease(nDraw::Resource* resource);
    uint32_t getDeferredCount() const;
    // ---- Frame pipeline ----

    // Starts a frame: advances the frame number, switches the recording
    // half and, with the rendering thread, starts it on the previous
    // frame's list. Does nothing while a skipped frame is still submitting.
    void beginFrame();
    // The layer draw: records the frame into the main list (nothing while a
    // display change is pending): the units' world, the viewports, the
    // blank fill, the overlay and system menu, then the composition into
    // every display; sorts. A recording hook, when set, records instead of
    // the layers (a test seam).
    void move() override;
    // Completes the submission (of the previous frame with the rendering
    // thread, else this one's), presents it and deletes the deferred
    // resources whose stamp has passed. With frame skip on and a late
    // rendering thread it returns without presenting.
    void endFrame();
    // Completes the open frame's submission without presenting.
    void flushFrame();
    // Ends an open frame, forgets both halves' lists and deletes every
    // deferred resource.
    void reset() override;
    // Returns when the device has carried out every command issued.
    void waitGpuIdle();
    // Submits the sorted list recorded in a half.
    void submitList(uint32_t side);

    // Whether a render system created with flags uses the rendering thread
    // on a machine with this many logical processors.
    static bool usesRenderingThread(uint32_t flags, uint32_t processors)
    {
        return processors > 1 && (flags & FLAG_NO_RENDER_THREAD) == 0;
    }
    // ---- Display ----

    // Reads the display settings ("SLI", "Stereo", "FullScreen", "VSYNC"),
    // the modes and capabilities, and schedules the first display check.
    // flags as at creation: bit 3 starts with one vertical blank per
    // present, bit 7 never uses the rendering thread.
    void initDevice(uint32_t flags);
    // Registers the configuration items with the application.
    void registerItems();

    // The picture's size inside a back buffer for an aspect mode.
    static Size fitScreen(uint32_t aspect, Size backBuffer);
    // Reads the adapter's X8R8G8B8 modes: multiples of 8 wide, at least
    // 640 x 480; builds the resolution and refresh-rate items.
    void enumDisplayModes();
    // The mode of that size at mRefreshRate, else the nearest; -1 for none.
    int32_t findDisplayMode(Size size) const;
    // Sample and coverage masks and blendable targets from the device.
    void readDeviceCaps();
    void setDeviceInfo(const DeviceInfo& info) { mDeviceInfo = info; }
    const DeviceInfo& getDeviceInfo() const { return mDeviceInfo; }
    // The anti-alias choices the scene's colour format offers.
    void buildAntiAliasList();
    // False while the device is lost.
    bool testDevice();
    // Schedules a window-mode and back-buffer change.
    void resetDevice(bool fullScreen, Size size, bool force);
    // Virtual: a game may size the back buffer to the display.
    virtual void setFullScreen(bool on);
    void setFullScreenAllowed(bool allowed) { mbFullScreenAllowed = allowed; }
    bool isFullScreenAllowed() const { return mbFullScreenAllowed; }
    void setResolution(uint32_t index);
    void setRefreshRate(uint32_t index);
    void setAspect(uint32_t mode);
    void setAntiAlias(uint32_t value);
    void setHDR(uint32_t value);
    void setSLI(bool on);
    void setStereo(bool on);
    void setPresentInterval(uint32_t value);
    void setPresentWidth(uint32_t width);
    void setPresentHeight(uint32_t height);
    int32_t getResolutionIndex() const;
    int32_t getRefreshRateIndex() const;
    // Carries out every pending display change with one device reset;
    // backs off while the device is lost.
    void updateDisplay();
    // Sets the ramp (i / 256)^exponent on every channel.
    void setGammaRamp(float exponent);

    // Displays: the application window on the device's own chain and, in
    // multi-display mode, the second window on a chain of its own.
    static constexpr uint32_t kMaxDisplays = 2;
    uint32_t getDisplayNum() const { return mDisplayNum; }
    // Adds the second display's window; its chain is made now and again
    // after every reset. False when both displays exist or the window is 0.
    bool addDisplay(platform::WindowId window);
    // A display's back buffer as a render target: made by the display
    // check, released before the next reset; null meanwhile.
    nDraw::RenderTargetView* getBackBufferView(uint32_t display) const;
    // The window's paint path (user-interface thread): presents every
    // display and every external region under the list lock, serving the
    // application's requests while another thread holds the lock.
    void present();
    // External regions register themselves here to be presented with
    // every frame and paint; removal waits for a present under way.
    void addRegion(nDraw::ExternalRegion* region);
    void removeRegion(nDraw::ExternalRegion* region);

    bool isFullScreen() const { return mbFullScreen; }
    Size getBackBufferSize() const { return mBackBufferSize; }
    void setBackBufferSize(Size size) { mBackBufferSize = size; }
    Size getScreenSize() const { return mScreenSize; }
    // Successful device resets so far; holders of dynamic contents compare
    // it once a frame to know when to refill.
    uint32_t getResetCount() const { return mResetCount.load(std::memory_order_acquire); }
    Rect getPresentRect() const { return mPresentRect; }
    float getRefreshRate() const { return mRefreshRate; }
    uint32_t getAspect() const { return mAspect; }
    uint32_t getAntiAlias() const { return mAntiAlias; }
    uint32_t getHDR() const { return mHDR; }
    bool isSLI() const { return mbSLI; }
    bool isStereo() const { return mbStereo; }
    uint32_t getPresentInterval() const { return mPresentInterval; }
    const std::vector<DisplayMode>& getModeList() const { return mModeList; }
    const std::vector<Item>& getResolutionItems() const { return mResolutionItems; }
    const std::vector<Item>& getRefreshRateItems() const { return mRefreshRateItems; }
    const std::vector<Item>& getAntiAliasItems() const { return mAntiAliasItems; }

    // The shader platform: 2 (Direct3D 9).
    int32_t getFeatureLevel() const { return 2; }
    cDraw& getDraw() { return mDraw; }
    bool isInFrame() const { return mbInFrame; }
    // The rendering thread is used from the next beginFrame.
    void setParallelRendering(bool on) { mbParallelRendering = on; }
    bool isParallelRendering() const { return mbParallelRendering; }
    void setFrameSkip(bool on) { mbFrameSkip = on; }
    // Consecutive indexed strips of one state go out as one device draw.
    void setConnectDrawCall(bool on) { mbConnectDrawCall = on; }
    // ---- Layer draw services ----

    // Priority bits of the state word: a draw with all set sorts after
    // everything else of its pass.
    static constexpr uint32_t kPriorityAll = 0x7FFFFFF;
    enum FrameCache : uint32_t { FRAME_CACHE_NONE = 0, FRAME_CACHE_REQUESTED = 1, FRAME_CACHE_HELD = 2 };
    // Composes the primary scene's final image into display's back buffer.
    void drawDisplay(cDraw* list, uint32_t display);
    // A textured quad over viewport reading source of a texture of
    // textureSize; whole fills the back buffer (black bars) and places the
    // quad on the present rectangle instead.
    void drawScreenQuad(cDraw* list, const nDraw::DrawRect& viewport, const nDraw::DrawRect& source, Size textureSize,
                        uint32_t reserved, bool whole);
    // The screen quad's stream layout and strip with technique and variant
    // for the quads that follow.
    void setupScreenPass(cDraw* list, uint32_t technique, uint8_t variant);
    // Draws every level of texture from the one above it (through scratch
    // when given) with the sampler of that number; clearTail clears a
    // 1 x 1 level white instead.
    void generateMipmaps(cDraw* list, nDraw::Texture* texture, nDraw::Texture* scratch, uint32_t sampler,
                         bool clearTail);
    // "Begin Cache": the next layer draw keeps a copy of the game image.
    void beginFrameCache() { mFrameCache = FRAME_CACHE_REQUESTED; }
    // "End Cache".
    void endFrameCache() { mFrameCache = FRAME_CACHE_NONE; }
    uint32_t getFrameCacheState() const { return mFrameCache; }
    // Draws the held image (whole screen for a missing rectangle); nothing
    // unless one is held.
    void drawFrameCache(cDraw* list, const nDraw::DrawRect* destination, const nDraw::DrawRect* source);
    // The primary scene and the frame cache texture, after every reset
    // (not while a recording hook stands in for the layers).
    void createPrimaryScene();
    nDraw::Scene* getPrimaryScene() const { return mpPrimaryScene; }
    // The primary scene's final image; null without a primary scene.
    nDraw::Texture* getFinalImage() const;
    nDraw::Texture* getFrameCacheBuffer() const { return mpFrameCacheBuffer; }
    // What the primary scene is made from.
    nDraw::SceneDesc getSceneParam() const;
    // Deferred-lighting settings the scene recording reads.
    void setDeferredLightingForcedForwardRendering(bool on) { mbDeferredLightingForcedForwardRendering = on; }
    bool isFadeOutLighting() const { return mbDeferredLightingFadeOutLighting; }
    uint32_t getDeferredLightingNormalType() const { return mDeferredLightingNormalType; }

    // Called by move with the main list to record the frame into.
    using RecordHook = void (*)(cDraw& list, void* context);
    void setRecordHook(RecordHook hook, void* context)
    {
        mpRecordHook = hook;
        mpRecordContext = context;
    }
    // Runs at the start of every submission, on the submitting thread:
    // tests slow or hold a submission with it.
    void setSubmitHook(std::function<void()> hook) { mSubmitHook = std::move(hook); }
    uint32_t getDisplayChange() const { return mDisplayChange.load(std::memory_order_acquire); }
    void requestDisplayChange(uint32_t bits) { mDisplayChange.fetch_or(bits, std::memory_order_acq_rel); }
    void clearDisplayChange() { mDisplayChange.store(0, std::memory_order_release); }
    // Branches submission skipped for being nested too deeply.
    uint32_t getSkippedBranchNum() const { return mSkippedBranches.load(std::memory_order_relaxed); }
    // A clear the device's own clear does exactly: colours that bytes hold
    // exactly on every bound target, or depth and stencil only. Others
    // draw their quad.
    static bool isDeviceClear(const cDraw::ClearCommand& clear);

    // ---- Frame command memory ----

    // Allocates the two command memory halves of commandBytes / 2 each;
    // false when they exist already or the size is too small or too large
    // for 32-bit command offsets.
    bool createFrameMemory(uint32_t commandBytes);
    // 16-byte aligned bytes of the half being recorded, or null when the
    // half is used up. Any thread.
    void* allocFrameMemory(uint32_t size);
    // True when address lies inside either half.
    bool isFrameMemory(const void* address) const;
    // The offset of a command from the command memory's base: what a draw
    // tag holds. Never 0; 0 for an address outside the command memory.
    uint32_t getCommandOffset(const void* command) const;
    // The command at offset, or null when the offset lies outside.
    void* getCommand(uint32_t offset) const;
    // The half being recorded (0 or 1).
    uint32_t getFrameSide() const { return mFrameSide; }
    // Switches recording to the other half.
    void flipFrameSide() { mFrameSide ^= 1; }
    // Hands out the current half from its start again.
    void rewindFrameMemory() { mDrawBufferPt.rewind(); }
    uint32_t getDrawBufferSize() const { return mDrawBufferSize; }

    // ---- Dynamic vertex and index memory ----

    // Creates the three dynamic vertex buffers of vertexBytes and index
    // buffers of indexBytes; frame f writes buffer f mod 3 while the
    // rendering thread reads the one before. False when they exist.
    bool createDynamicBuffers(uint32_t vertexBytes, uint32_t indexBytes);
    // Bytes of this frame's locked vertex buffer, or null. Any thread.
    void* allocVertexMemory(uint32_t bytes);
    // count 16-bit indices of this frame's locked index buffer, or null.
    uint16_t* allocIndexMemory(uint32_t count);
    // The locked start of this frame's buffers (offsets are measured from
    // them), null outside a frame.
    void* getVertexLock() const { return mpVertexLock; }
    uint16_t* getIndexLock() const { return mpIndexLock; }
    nDraw::VertexBuffer* getDynamicVertexBuffer(uint32_t slot) const { return mpVertexBuffer[slot % 3]; }
    nDraw::IndexBuffer* getDynamicIndexBuffer(uint32_t slot) const { return mpIndexBuffer[slot % 3]; }

    void registerDeviceObject(nDraw::Buffer* buffer);
    void unregisterDeviceObject(nDraw::Buffer* buffer);
    uint32_t getDeviceObjectCount() const;
    // Releases every device object, resets the device and restores them
    // (shared textures first); the device's result.
    platform::gfx::Result resetDevice(const platform::gfx::PresentParameters& parameters);

    // Entries of the render-target pool; a full pool takes no more.
    static constexpr uint32_t kTargetPoolMax = 512;
    // The pooled texture whose memory texture, of owner and purpose, is to
    // share (none when no entry fits), and appends texture's own entry with
    // one reference. outFull (when given) is 0 once the entry is in, 1 when
    // the pool was full: texture then gets no partner and no entry.
    nDraw::Texture* registerRenderTarget(const char* owner, const char* purpose, nDraw::Texture* texture,
                                         uint32_t* outFull = nullptr);
    // Drops texture's first entry, keeping the order, without releasing it.
    void unregisterRenderTarget(nDraw::Texture* texture);
    bool isSharedTexture(const nDraw::Texture* texture) const;
    // The lock of the three lists, for callers that must hold it across a
    // find and what follows (shared texture creation).
    std::recursive_mutex& getListLock() const { return mListLock; }
    uint32_t getSharedTextureCount() const;

    // What materials read: the scene attribute word (setting it asks for
    // new scene formats), the pass-11 switch, and the switch that keeps
    // standard materials from adding their scene-set-up part.
    uint32_t getSceneAttribute() const { return mSceneAttribute; }
    void setSceneAttribute(uint32_t value) { setSceneAttributeValue(value); }
    bool isTangentRendering() const { return mbTangentRendering; }
    void setTangentRendering(bool on) { mbTangentRendering = on; }
    bool isMaterialSetupPartOff() const { return mbNoMaterialSetupPart; }
    void setMaterialSetupPartOff(bool off) { mbNoMaterialSetupPart = off; }

private:
    struct SharedEntry {
        const char* owner;
        const char* purpose;
        nDraw::Texture* texture;
    };
    static uint32_t renderThreadMain(void* self);
    void submitTimed(uint32_t side);
    // What a submission applied last; local to one submission.
    // Device samplers submission tracks: the 16 pixel ones, then the
    // vertex stage's 4.
    static constexpr uint32_t kSubmitSamplers = 20;
    struct SubmitState {
        const nDraw::StateSnapshot* targets = nullptr;
        const nDraw::PipelineBlock* pipeline = nullptr;
        const nDraw::ShaderBlock* shader = nullptr;
        const nDraw::StreamCommand* stream = nullptr;
        platform::gfx::Surface* colour[4] = {};
        platform::gfx::Surface* depth = nullptr;
        platform::gfx::Rect viewport;
        platform::gfx::Rect scissor;
        nDraw::BlendState* blend = nullptr;
        nDraw::DepthStencilState* depthStencil = nullptr;
        nDraw::RasterizerState* rasterizer = nullptr;
        bool mirrored = false;
        uint32_t stencilReference = 0;
        bool haveStencilReference = false;
        platform::gfx::Buffer* index = nullptr;
        platform::gfx::Buffer* streams[4] = {};
        uint32_t strides[4] = {};
        uint32_t offsets[4] = {};
        uint32_t usableVertices = 0;
        platform::gfx::VertexDeclaration* declaration = nullptr;
        platform::gfx::Shader* vertexShader = nullptr;
        platform::gfx::Shader* pixelShader = nullptr;
        bool alphaTest = false;
        uint32_t alphaFunction = 0;
        uint32_t alphaReference = 0;
        // Per tracked sampler the state object and texture bound.
        const nDraw::SamplerState* samplers[kSubmitSamplers] = {};
        platform::gfx::Texture* textures[kSubmitSamplers] = {};
        // Pixel samplers reading sRGB, and those whose setting was sent.
        uint32_t srgbMask = 0;
        uint32_t srgbKnown = 0;
        // An indexed strip held back to be joined with the next ones.
        const cDraw::DrawCommand* held = nullptr;
        uint32_t heldShaderWord = 0;
        uint32_t heldStart = 0;
        uint32_t heldBase = 0;
        uint32_t lastStart = 0;
        uint32_t lastCount = 0;
        // The root list and the branches being walked.
        struct Range {
            const char* name = nullptr;
            const cDraw::Tag* next = nullptr;
            const cDraw::Tag* end = nullptr;
        };
        Range ranges[kSubmitDepth];
        uint32_t level = 0;
    };
    // Zeroes the submission state, starts the walk at tags and sets the
    // device's starting render states.
    void beginSubmit(const cDraw::Tag* tags, uint32_t count);
    // Leaves nothing of the list bound on the device.
    void unbindAll();
    // The next tag of the walk, leaving exhausted branches; null at the
    // end.
    const cDraw::Tag* nextTag();
    // The tag nextTag would give, without taking it.
    const cDraw::Tag* peekTag();
    void submitTags();
    void applyTargets(const nDraw::StateSnapshot* block);
    void applyRenderState(const nDraw::PipelineBlock* block);
    void applyStreams(const nDraw::StreamCommand* block);
    void applyMaterial(const nDraw::ShaderBlock* block);
    // Binds sampler (tracked slot) with its state and texture; only what
    // differs from what it holds.
    void applySampler(uint32_t slot, uint32_t deviceSampler, const nDraw::SamplerState* state,
                      const nDraw::Texture* texture);
    void submitDraw(const cDraw::DrawCommand& draw, uint32_t kind, uint32_t instances, uint32_t firstInstance);
    void issueHeldDraw();
    void submitClear(const cDraw::ClearCommand& clear);
    void submitCopy(const cDraw::CopyCommand& copy);
    static bool sameCopy(const cDraw::CopyCommand& a, const cDraw::CopyCommand& b);
    void completeSubmission();
    // Presents the device's chain and every extra display; a lost device
    // marks the change. frame: other failures end the program.
    void presentDisplays(bool frame);
    // Caller holds the list lock.
    void presentRegions();
    // Before a reset: the ramp back to linear, every display cleared to
    // black, the frames completed, back-buffer views and extra chains
    // released.
    void releaseDisplays();
    // After a reset: extra chains made again and every display's
    // back-buffer view.
    void restoreDisplays();
    // Releases every back-buffer view and extra chain.
    void releaseDisplayChains();
    // A windowed chain for extra display i; text names the call.
    void createDisplayChain(uint32_t display, const char* text);
    void sweepDeferred(bool all);
    void lockDynamicBuffers();
    void unlockDynamicBuffers();
    void computeCaps();

    std::unique_ptr<platform::gfx::Device> mpDevice;
    // Both command memory halves after a reserved first slot, so that no
    // command lies at offset 0.
    std::unique_ptr<std::byte[]> mpDrawBuffer;
    uint32_t mDrawBufferSize = 0;
    nDraw::FrameMemory mDrawBufferPt;
    uint32_t mFrameSide = 0;
    // Both halves' tag buffers and what move left for submission.
    std::unique_ptr<cDraw::Tag[]> mpTagBuffer;
    const cDraw::Tag* mpSubmitTags[2] = {};
    uint32_t mSubmitTagNum[2] = {};
    cDraw mDraw;
    nDraw::VertexBuffer* mpVertexBuffer[3] = {};
    nDraw::IndexBuffer* mpIndexBuffer[3] = {};
    nDraw::FrameMemory mTempVertexBufPt;
    nDraw::FrameMemory mTempIndexBufPt;
    std::byte* mpVertexLock = nullptr;
    uint16_t* mpIndexLock = nullptr;
    RecordHook mpRecordHook = nullptr;
    void* mpRecordContext = nullptr;
    std::function<void()> mSubmitHook;
    SubmitState mSubmit;
    bool mbConnectDrawCall = true;

    bool mbInFrame = false;
    bool mbParallelRendering = false;
    bool mbRenderingActive = false;
    bool mbFrameSkip = false;
    std::atomic<bool> mbQuit{false};
    std::atomic<uint32_t> mDisplayChange{0};
    std::atomic<uint32_t> mSkippedBranches{0};
    std::chrono::steady_clock::time_point mFrameStart;
    std::atomic<int64_t> mRenderTicks{0};
    // Auto-reset: beginFrame starts the rendering thread, which answers
    // done after each start.
    platform::Event mStartEvent;
    platform::Event mDoneEvent;
    std::optional<platform::Thread> mRenderThread;

    // The layers up to the viewports, then those after the reserve.
    void recordWorld();
    void recordComposition();
    // In the layer draw: a requested frame cache takes the image.
    void captureFrameCache(cDraw* list);
    // The copy technique with a sampler slot's value and a source texture.
    void setupCopy(cDraw* list, uint32_t samplerSlot, nDraw::Texture* source);
    // Binds the primary scene's targets of pass 24.
    void bindComposition(cDraw* list);
    void releasePrimaryScene();

    nDraw::Scene* mpPrimaryScene = nullptr;
    nDraw::Texture* mpFrameCacheBuffer = nullptr;
    uint32_t mFrameCache = FRAME_CACHE_NONE;

    void updatePresentRect();
    // Runs call on the user-interface thread when an application serves
    // one (device creation, reset and the cooperative-level test belong
    // there), else here; its answer.
    int32_t callOnUIThread(int32_t (*call)(sRender& render, void* argument), void* argument);
    platform::gfx::Result testCooperativeLevel();
    platform::gfx::Result resetOnUIThread(const platform::gfx::PresentParameters& parameters);
    // Puts the application's window in or out of full screen.
    void placeWindows();
    void rebuildItemTable(const std::vector<Item>& items, std::vector<sApp::EnumValue>& table);
    static bool fullScreenAllowed(KxObject* owner);
    int32_t getHDRItem() const { return int32_t(mHDR); }
    void setHDRItem(int32_t value) { setHDR(uint32_t(value)); }
    int32_t getAntiAliasItem() const { return int32_t(mAntiAlias); }
    void setAntiAliasItem(int32_t value) { setAntiAlias(uint32_t(value)); }
    void setResolutionItem(int32_t index) { setResolution(uint32_t(index)); }
    void setRefreshRateItem(int32_t index) { setRefreshRate(uint32_t(index)); }
    int32_t getAspectItem() const { return int32_t(mAspect); }
    void setAspectItem(int32_t value) { setAspect(uint32_t(value)); }
    int32_t getDeferredLightingLight() const { return mDeferredLightingLight; }
    void setDeferredLightingLight(int32_t value);
    int32_t getDeferredLightingHDR() const { return mDeferredLightingHDR; }
    void setDeferredLightingHDR(int32_t value);
    bool getVSync() const { return mPresentInterval != 0; }
    void setVSync(bool on) { setPresentInterval(on ? 1 : 0); }
    uint32_t getPresentIntervalValue() const { return mPresentInterval; }
    void setPresentIntervalValue(uint32_t value) { setPresentInterval(value); }
    uint32_t getScaleMode() const { return mScaleMode; }
    void setScaleMode(uint32_t mode) { mScaleMode = mode; }
    void setHalfLambertBlendCoeff(float value) { mHalfLambertBlendCoeff = value; }
    uint32_t getSceneAttributeValue() const { return mSceneAttribute; }
    void setSceneAttributeValue(uint32_t value);
    void setDeferredLightingNormalType(uint32_t value) { mDeferredLightingNormalType = value; }
    uint32_t getDeferredLightingTransparentType() const { return mDeferredLightingTransparentType; }
    void setDeferredLightingTransparentType(uint32_t value);
    float getDeferredLightingFadeOutDistance() const { return mDeferredLightingFadeOutLightingDistance; }
    // A distance of 0 or less is ignored.
    void setDeferredLightingFadeOutDistance(float value)
    {
        if (value > 0.0f)
            mDeferredLightingFadeOutLightingDistance = value;
    }
    uint32_t getPresentThreshold() const { return 0; }
    void ignorePresentThreshold(uint32_t) {}
    uint32_t getPresentWidth() const { return uint32_t(mPresentRect.right - mPresentRect.left); }
    uint32_t getPresentHeight() const { return uint32_t(mPresentRect.bottom - mPresentRect.top); }
    int32_t getDrawBufferPt() const { return int32_t(mDrawBufferPt.getUsed()); }
    int32_t getDrawBufferSizeValue() const { return int32_t(mDrawBufferSize); }
    int32_t getTempVertexBufPt() const { return int32_t(mTempVertexBufPt.getUsed()); }
    uint32_t getTempVertexBufSize() const { return mTempVertexBufPt.getLimit(); }
    int32_t getTempIndexBufPt() const { return int32_t(mTempIndexBufPt.getUsed()); }
    uint32_t getTempIndexBufSize() const { return mTempIndexBufPt.getLimit(); }

    int32_t mAltAntiAlias = 0;
    // Values only stored here for the systems that read them.
    uint32_t mScaleMode = 0;
    Size mDisplaySize{1280, 720};
    float mHalfLambertBlendCoeff = 1.0f;
    uint32_t mSceneAttribute = 0x22421E;
    bool mbDeferredLightingHybridLighting = true;
    bool mbDeferredLightingForcedForwardRendering = false;
    uint32_t mDeferredLightingNormalType = 0;
    uint32_t mDeferredLightingTransparentType = 0;
    float mDeferredLightingDiffuseLuminanceThreshold = 0.125f;
    bool mbDeferredLightingFadeOutLighting = false;
    float mDeferredLightingFadeOutLightingDistance = 4000000.0f;
    float mDeferredLightingLodThreshold = 0.057f;
    bool mbTangentRendering = false;
    bool mbNoMaterialSetupPart = false;
    bool mbDynamicTrans = true;
    bool mbParallelTrans = true;
    bool mbDisableRendering = false;
    float mPersRate = 0.5f;
    uint32_t mSkinningBorder = 0;
    int32_t mDeferredLightingLight = 1;
    int32_t mDeferredLightingHDR = 3;
    // The enumeration tables of the items whose choices come from the
    // device; each ends with a null name and keeps its capacity.
    std::vector<sApp::EnumValue> mAntiAliasTable;
    std::vector<sApp::EnumValue> mResolutionTable;
    std::vector<sApp::EnumValue> mRefreshRateTable;
    // The cooperative level: false when lost (the caller backs off).
    bool cooperativeLevelUsable();
    platform::gfx::PresentParameters displayParameters(uint32_t refreshRate) const;

    struct Display {
        platform::WindowId window = 0;
        platform::gfx::SwapChain* pSwapChain = nullptr; // null for display 0
        nDraw::RenderTargetView* pView = nullptr;
    };
    Display mDisplay[kMaxDisplays];
    uint32_t mDisplayNum = 1;
    std::vector<nDraw::ExternalRegion*> mRegions;

    bool mbFullScreen = false;
    bool mbFullScreenAllowed = true;
    // Read by the rendering thread's idle wait.
    std::atomic<bool> mbSLI{false};
    bool mbStereo = false;
    bool mbGammaDirty = true;
    Size mBackBufferSize{1280, 720};
    Size mScreenSize{1280, 720};
    std::atomic<uint32_t> mResetCount{0};
    Rect mPresentRect{0, 0, 1280, 720};
    float mRefreshRate = 60.0f;
    float mGamma = 1.0f;
    uint32_t mAspect = ASPECT_DEFAULT;
    uint32_t mAntiAlias = 0;
    uint32_t mHDR = 1;
    uint32_t mPresentInterval = 0;
    DeviceInfo mDeviceInfo;
    std::vector<DisplayMode> mModeList;
    std::vector<Item> mResolutionItems;
    std::vector<Item> mRefreshRateItems;
    std::vector<Item> mAntiAliasItems;
    std::atomic<uint32_t> mFrame{0};
    uint32_t mFramesInFlight = 1;
    uint32_t mRenderWidth = 0;
    uint32_t mRenderHeight = 0;
    bool mbSRGB = true;
    std::atomic<bool> mbDeviceLost{false};
    uint32_t mFormatCaps = 0;
    uint32_t mMaxTextureSize = 0;
    // Engine formats 2, 6, 38, 39 (40 shares 39's words).
    uint32_t mMultisampleCaps[4][2] = {};

    // Guards the deferred-release, device-object, region and shared-texture
    // lists, and the displays' chains and views against the paint path.
    mutable std::recursive_mutex mListLock;
    std::vector<nDraw::Resource*> mDeferred;
    std::vector<nDraw::Buffer*> mDeviceObjects;
    std::vector<SharedEntry> mShared;
};
