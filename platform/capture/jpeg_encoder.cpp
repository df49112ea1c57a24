#include "platform/capture/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace platform::capture {

namespace {

// The largest side the format holds.
constexpr uint32_t kMaxSide = 65500;

// The library reports errors by calling this, which must not return: it
// jumps back to the call that failed instead of ending the process.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr) {}

} // namespace

struct JpegEncoder::State {
    jpeg_compress_struct info{};
    ErrorManager error{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool created = false;
    bool started = false;

    ~State()
    {
        if (created)
            jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

JpegEncoder::JpegEncoder() = default;
JpegEncoder::~JpegEncoder() = default;

bool JpegEncoder::begin(uint32_t width, uint32_t height, int quality)
{
    mpState.reset();
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return false;
    mpState = std::make_unique<State>();
    State& s = *mpState;
    s.info.err = jpeg_std_error(&s.error.base);
    s.error.base.error_exit = onError;
    s.error.base.output_message = onMessage;
    if (setjmp(s.error.jump)) {
        mpState.reset();
        return false;
    }
    jpeg_create_compress(&s.info);
    s.created = true;
    jpeg_mem_dest(&s.info, &s.buffer, &s.size);
    s.info.image_width = width;
    s.info.image_height = height;
    s.info.input_components = 3;
    s.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s.info);
    jpeg_set_quality(&s.info, std::clamp(quality, 0, 100), TRUE);
    jpeg_start_compress(&s.info, TRUE);
    s.started = true;
    return true;
}

bool JpegEncoder::writeRow(const uint8_t* rgb)
{
    if (!mpState || !rgb)
        return false;
    State& s = *mpState;
    if (s.info.next_scanline >= s.info.image_height)
        return false;
    if (setjmp(s.error.jump)) {
        mpState.reset();
        return false;
    }
    JSAMPROW row = const_cast<JSAMPROW>(rgb);
    return jpeg_write_scanlines(&s.info, &row, 1) == 1;
}

bool JpegEncoder::finish(std::vector<uint8_t>& out)
{
    if (!mpState)
        return false;
    State& s = *mpState;
    if (s.info.next_scanline != s.info.image_height) {
        mpState.reset();
        return false;
    }
    if (setjmp(s.error.jump)) {
        mpState.reset();
        return false;
    }
    jpeg_finish_compress(&s.info);
    out.assign(s.buffer, s.buffer + s.size);
    mpState.reset();
    return true;
}

} // namespace platform::capture
