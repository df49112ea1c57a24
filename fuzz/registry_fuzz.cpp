// Parses arbitrary bytes as a settings file: reads, rewrites and removes
// keys, and checks that what was written reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "engine/core/io/registry_profile.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KxRegistryProfile profile;
    if (!profile.assign(std::span<const uint8_t>(data, size)))
        return 0;
    check(profile.bytes().size() == size);

    // Names that may or may not be in the input, in other letter cases too.
    constexpr std::string_view kSections[] = {"DISPLAY", "display", "GAME", "x"};
    constexpr std::string_view kKeys[] = {"Width", "WIDTH", "FullScreen", "k"};
    for (std::string_view section : kSections)
        for (std::string_view key : kKeys)
            (void)profile.find(section, key);

    for (std::string_view section : kSections) {
        if (profile.write(section, "Width", "\"640\""))
            check(profile.find(section, "width") == "640");
        // Removes the first such line; a later duplicate may remain.
        (void)profile.write(section, "Width", nullptr);
    }
    return 0;
}
