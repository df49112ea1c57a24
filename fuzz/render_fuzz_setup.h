#pragma once
// The render system the resource fuzz targets load into: a reference
// device that accepts textures up to 256 texels, so that no input can ask
// for more memory than a fuzzing run has.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_system.h"
#include "platform/gfx/device_reference.h"

namespace fuzz {

struct RenderSetup {
    std::unique_ptr<sRender> render;
    sScene scene;

    RenderSetup()
    {
        platform::gfx::ReferenceConfig config;
        config.caps.maxTextureWidth = 256;
        config.caps.maxTextureHeight = 256;
        config.caps.maxVolumeExtent = 32;
        platform::gfx::PresentParameters p;
        p.backBufferWidth = 128;
        p.backBufferHeight = 72;
        p.backBufferFormat = platform::gfx::Format::A8R8G8B8;
        render = std::make_unique<sRender>(std::make_unique<platform::gfx::ReferenceDevice>(config, p), 128, 72, 0);
    }
};

inline RenderSetup& renderSetup()
{
    static RenderSetup setup;
    return setup;
}

// Loads the bytes into a fresh resource of class R, then lets every
// deferred release run.
template <class R, class Prepare>
void loadInto(const uint8_t* data, size_t size, Prepare&& prepare)
{
    RenderSetup& setup = renderSetup();
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    {
        R resource;
        prepare(resource);
        resource.load(&stream);
    }
    setup.render->endFrame();
    setup.render->endFrame();
}

} // namespace fuzz
