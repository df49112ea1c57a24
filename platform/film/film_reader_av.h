#pragma once
#include <memory>

#include "platform/film/film_reader.h"

namespace platform::film {

// The film reader on libavformat and libavcodec: the byte source is the
// demuxer's input (Windows Media files only; the bytes are never probed
// as another format), the first video stream is output 0 offered as YV12
// (Y, V, U, rows packed; an odd width or height loses its last column or
// row) and the first decodable audio stream output 1, offered as 16-bit
// interleaved PCM at its own rate and channel count. Stream numbers are
// the file's stream indices plus 1. Pictures wider or taller than
// kMaxFilmSide refuse the open. Film bytes are untrusted: a broken packet
// is skipped, a broken file ends its data.
constexpr uint32_t kMaxFilmSide = 4096;

std::unique_ptr<Reader> createAvReader();

} // namespace platform::film
