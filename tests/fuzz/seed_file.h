#pragma once
// Test-only: writes a fuzz target's seed when the test that makes the seeds
// runs with the seed folder's variable set (see the seed tests).
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace fuzz_seed {

// The folder the variable names, or null when it is not set.
inline const char* seedFolder(const char* variable)
{
    return std::getenv(variable);
}

// Writes the bytes as folder/name; false when the file cannot be written.
inline bool writeSeed(const char* folder, const char* name, std::span<const char> bytes)
{
    const std::string path = std::string(folder) + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace fuzz_seed
