// Runs fuzz bytes as raw HTTP response headers through the header lookup
// and the "Content-Length" parser the client uses on replies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/http/http.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"Content-Length", "Location", "", "X"}) {
        std::string value;
        if (platform::http::findHeader(text, name, value)) {
            check(value.size() <= size);
            const int32_t length = platform::http::parseContentLength(value);
            check(length >= -1);
        }
    }
    const int32_t direct = platform::http::parseContentLength(text);
    check(direct >= -1);
    return 0;
}
