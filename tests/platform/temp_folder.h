#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// A fresh folder made by mkdtemp under the system's temporary folder,
// removed with everything in it when the test ends.
class TempFolder {
public:
    TempFolder()
    {
        std::error_code error;
        std::string pattern = std::filesystem::temp_directory_path(error).string() + "/kx_io_XXXXXX";
        if (mkdtemp(pattern.data()))
            mPath = pattern;
    }
    ~TempFolder()
    {
        std::error_code error;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return mPath; }
    // The name below the folder, joined with a slash.
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }
    // The name below the folder as an engine path: joined with a backslash.
    std::string engine(const std::string& name) const { return mPath + "\\" + name; }

private:
    std::string mPath;
};

// Writes the bytes to a system path, making its folders.
inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
