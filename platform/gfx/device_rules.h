#pragma once
#include <cstdint>
#include <span>

#include "platform/gfx/device.h"

// Rules of the device interface that every back end applies the same way.
namespace platform::gfx {

// Levels of a full mip chain down to 1x1x1.
uint32_t fullMipChain(uint32_t width, uint32_t height, uint32_t depth);
// Usage and pool pairs a real device accepts.
bool usageFits(uint32_t usage, Pool pool);
// Discard and no-overwrite belong to dynamic resources only.
bool lockFlagsAllowed(uint32_t usage, uint32_t flags);
// Creation arguments a real device accepts, checked against the device's
// caps and formats. A texture's levels of 0 become its full mip chain.
bool textureFits(const Device& device, TextureKind kind, uint32_t width, uint32_t height, uint32_t depth,
                 uint32_t usage, Format format, Pool pool, uint32_t& levels);
// usage is USAGE_RENDERTARGET or USAGE_DEPTHSTENCIL.
bool surfaceFits(const Device& device, uint32_t usage, uint32_t width, uint32_t height, Format format,
                 MultisampleType multisample, uint32_t quality, bool lockable);
bool bufferFits(uint32_t size, uint32_t usage, Pool pool);
// Drops a closing end marker; false when the rest is no declaration.
bool declarationFits(std::span<const VertexElement>& elements);
// Whether a surface of its own (not a texture level) locks with flags.
bool surfaceLockable(const SurfaceDesc& desc, bool lockable, uint32_t flags);
bool validPrimitive(PrimitiveType type);
uint32_t verticesOf(PrimitiveType type, uint32_t primitiveCount);
// The part of r inside the viewport; false when nothing is left.
bool clipToViewport(const Viewport& viewport, Rect& r);
// One texel of an ARGB colour in the format's layout; formats without a
// colour meaning get zeros.
void encodeColor(Format format, uint32_t argb, uint8_t* out);
void put32(uint8_t* p, uint32_t v);

} // namespace platform::gfx
