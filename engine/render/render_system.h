#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/framework/system.h"
#include "engine/render/frame_memory.h"
#include "platform/gfx/device.h"

namespace nDraw {
class Resource;
class Buffer;
class Texture;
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

    platform::gfx::Device* getDevice() const { return mpDevice.get(); }
    uint32_t getFrame() const { return mFrame.load(std::memory_order_acquire); }
    // 1, or 2 while the rendering thread runs.
    uint32_t getFramesInFlight() const { return mFramesInFlight; }
    void setFramesInFlight(uint32_t frames) { mFramesInFlight = frames; }
    // The frame parity that picks per-frame resources.
    uint32_t getBufferIndex() const { return getFrame() & 1; }
    uint32_t getRenderWidth() const { return mRenderWidth; }
    uint32_t getRenderHeight() const { return mRenderHeight; }
    bool isSRGB() const { return mbSRGB; }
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
    // Deletes the due deferred resources, then advances the frame counter.
    void endFrame();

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

    void registerDeviceObject(nDraw::Buffer* buffer);
    void unregisterDeviceObject(nDraw::Buffer* buffer);
    uint32_t getDeviceObjectCount() const;
    // Releases every device object, resets the device and restores them
    // (shared textures first); the device's result.
    platform::gfx::Result resetDevice(const platform::gfx::PresentParameters& parameters);

    // The shared texture of the table to take over for texture under group
    // and name (none when no entry fits); appends texture's own entry with
    // one reference either way.
    nDraw::Texture* findSharedTexture(const char* group, const char* name, nDraw::Texture* texture);
    // Drops texture's entry without releasing it.
    void removeSharedTexture(nDraw::Texture* texture);
    bool isSharedTexture(const nDraw::Texture* texture) const;
    // The lock of the three lists, for callers that must hold it across a
    // find and what follows (shared texture creation).
    std::recursive_mutex& getListLock() const { return mListLock; }
    uint32_t getSharedTextureCount() const;

private:
    struct SharedEntry {
        const char* group;
        const char* name;
        nDraw::Texture* texture;
    };
    void computeCaps();

    std::unique_ptr<platform::gfx::Device> mpDevice;
    // Both command memory halves after a reserved first slot, so that no
    // command lies at offset 0.
    std::unique_ptr<std::byte[]> mpDrawBuffer;
    uint32_t mDrawBufferSize = 0;
    nDraw::FrameMemory mDrawBufferPt;
    uint32_t mFrameSide = 0;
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

    // Guards the deferred-release, device-object and shared-texture lists.
    mutable std::recursive_mutex mListLock;
    std::vector<nDraw::Resource*> mDeferred;
    std::vector<nDraw::Buffer*> mDeviceObjects;
    std::vector<SharedEntry> mShared;
};
