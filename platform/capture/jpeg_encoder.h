#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::capture {

// Compresses a picture of 24-bit RGB rows into JPEG bytes (libjpeg-turbo),
// one row at a time from the top, so the caller never holds the picture.
class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Starts a picture; quality 0-100 (limited to that range). False for
    // a size of 0 or above the format's 65500.
    bool begin(uint32_t width, uint32_t height, int quality);
    // The next row: width x 3 bytes, red, green, blue.
    bool writeRow(const uint8_t* rgb);
    // Ends the picture and hands back its bytes; false when rows are
    // missing or compression failed.
    bool finish(std::vector<uint8_t>& out);

private:
    struct State;
    std::unique_ptr<State> mpState;
};

} // namespace platform::capture
