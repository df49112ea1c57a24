#include "platform/gfx/device.h"

#include "platform/gfx/device_gl.h"
#include "platform/gfx/device_reference.h"

#include <cstdio>

namespace platform::gfx {

const char* resultName(Result result)
{
    switch (result) {
        case Result::Ok:
            return "GFX_OK";
        case Result::NotReady:
            return "GFX_NOTREADY";
        case Result::OutOfMemory:
            return "GFX_OUTOFMEMORY";
        case Result::OutOfVideoMemory:
            return "GFX_OUTOFVIDEOMEMORY";
        case Result::InvalidCall:
            return "GFX_INVALIDCALL";
        case Result::DeviceLost:
            return "GFX_DEVICELOST";
        case Result::DeviceNotReset:
            return "GFX_DEVICENOTRESET";
        case Result::NotAvailable:
            return "GFX_NOTAVAILABLE";
        case Result::DriverInternalError:
            return "GFX_DRIVERINTERNALERROR";
        case Result::WasStillDrawing:
            return "GFX_WASSTILLDRAWING";
    }
    return "GFX_UNKNOWN";
}

FormatInfo formatInfo(Format format)
{
    switch (format) {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
        case Format::A2B10G10R10:
        case Format::A8B8G8R8:
        case Format::G16R16:
        case Format::V16U16:
        case Format::Q8W8V8U8:
        case Format::G16R16F:
        case Format::R32F:
            return {4, false, false};
        case Format::D24S8:
            return {4, false, true};
        case Format::R5G6B5:
        case Format::A1R5G5B5:
        case Format::A4R4G4B4:
        case Format::L16:
        case Format::R16F:
            return {2, false, false};
        case Format::A8:
        case Format::L8:
            return {1, false, false};
        case Format::A16B16G16R16:
        case Format::Q16W16V16U16:
        case Format::A16B16G16R16F:
        case Format::G32R32F:
            return {8, false, false};
        case Format::A32B32G32R32F:
            return {16, false, false};
        case Format::DXT1:
            return {8, true, false};
        case Format::DXT3:
        case Format::DXT5:
            return {16, true, false};
        case Format::Unknown:
        case Format::Index16:
            break;
    }
    return {};
}

uint32_t packedRowBytes(Format format, uint32_t width)
{
    const FormatInfo info = formatInfo(format);
    return info.block ? info.bytes * ((width + 3) / 4) : info.bytes * width;
}

uint32_t rowCount(Format format, uint32_t height)
{
    return formatInfo(format).block ? (height + 3) / 4 : height;
}

uint32_t Object::release()
{
    const uint32_t left = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

Result checkShaderByteCode(std::span<const uint8_t> code, ShaderKind kind, uint32_t maxVersion)
{
    constexpr uint32_t kEndToken = 0x0000FFFF;
    if (code.size() < 8 || code.size() % 4 != 0)
        return Result::InvalidCall;
    auto word = [&](size_t index) {
        const uint8_t* p = code.data() + index * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    const uint32_t version = word(0);
    const uint32_t expectedType = kind == ShaderKind::Vertex ? 0xFFFE : 0xFFFF;
    if (version >> 16 != expectedType)
        return Result::InvalidCall;
    const uint32_t model = version & 0xFFFF;
    if (model < 0x100 || model > maxVersion)
        return Result::InvalidCall;
    if (word(code.size() / 4 - 1) != kEndToken)
        return Result::InvalidCall;
    return Result::Ok;
}

std::unique_ptr<Device> createDevice(DeviceBackend backend, const PresentParameters& parameters)
{
    switch (backend) {
        case DeviceBackend::Reference:
            return createReferenceDevice(parameters);
        case DeviceBackend::OpenGL: {
            std::string error;
            std::unique_ptr<Device> device = createGlDevice(parameters, error);
            if (!device)
                std::fprintf(stderr, "OpenGL device: %s\n", error.c_str());
            return device;
        }
    }
    return nullptr;
}

} // namespace platform::gfx
