#include "engine/framework/app_options.h"

#include <cstring>

#include "engine/core/base/string.h"

namespace {

// A whole decimal number from 1 to 2^32 - 1, nothing else.
bool readFrameCount(const char* text, uint32_t& out)
{
    uint64_t value = 0;
    if (!*text)
        return false;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX)
            return false;
    }
    if (value == 0)
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

cAppOptions failWith(std::string text)
{
    cAppOptions options;
    options.verdict = cAppOptions::Verdict::Error;
    options.error = std::move(text);
    return options;
}

} // namespace

cAppOptions cAppOptions::read(const char* const* args, uint32_t count)
{
    cAppOptions options;
    for (uint32_t n = 0; n < count; ++n) {
        const char* arg = args[n] ? args[n] : "";
        if (findTextNoCase(arg, "/multidisplay") || findTextNoCase(arg, "-multidisplay")) {
            options.multiDisplay = true;
        } else if (std::strcmp(arg, "--headless") == 0) {
            options.headless = true;
        } else if (std::strcmp(arg, "--gfx") == 0) {
            if (n + 1 == count)
                return failWith("option '--gfx' needs a device name");
            const char* value = args[++n] ? args[n] : "";
            if (std::strcmp(value, "opengl") == 0)
                options.graphics = Graphics::OpenGL;
            else if (std::strcmp(value, "reference") == 0)
                options.graphics = Graphics::Reference;
            else
                return failWith("option '--gfx' takes 'opengl' or 'reference', not '" + std::string(value) + "'");
        } else if (std::strcmp(arg, "--help") == 0) {
            options.verdict = Verdict::Help;
        } else if (std::strcmp(arg, "--frames") == 0) {
            if (n + 1 == count)
                return failWith("option '--frames' needs a number of frames");
            const char* value = args[++n] ? args[n] : "";
            if (!readFrameCount(value, options.frameLimit))
                return failWith("option '--frames' takes a whole number from 1 to 4294967295, not '" +
                                std::string(value) + "'");
        } else if (std::strstr(arg, "-openautomate")) {
            // The benchmark automation reads its option text from the
            // command line itself; a separate text is the switch's.
            if (std::strcmp(arg, "-openautomate") == 0 && n + 1 < count)
                ++n;
        } else {
            return failWith("unknown argument '" + std::string(arg) + "'");
        }
    }
    return options;
}

const char* cAppOptions::usage()
{
    return "Options:\n"
           "  --headless       run without a window, even where a display exists\n"
           "  --frames N       end by itself after N frames (N from 1 to 4294967295)\n"
           "  --gfx NAME       graphics device: opengl (the default in a window) or\n"
           "                   reference (the default headless; draws nothing)\n"
           "  -multidisplay    open a second output window (also /multidisplay)\n"
           "  -openautomate T  let a benchmark-automation client with option text T drive\n"
           "                   the program (no such client exists here: the program ends)\n"
           "  --help           show this list and end\n";
}
