#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <unistd.h>

// A fresh folder made by mkdtemp under the system's temporary folder,
// removed with everything in it when the test ends. A process that ends
// through exit() while folders are alive (a death test's child stopping at
// a fatal error) removes the ones it made as it ends.
class TempFolder {
public:
    TempFolder()
    {
        std::error_code error;
        std::string pattern = std::filesystem::temp_directory_path(error).string() + "/kx_io_XXXXXX";
        if (mkdtemp(pattern.data())) {
            mPath = pattern;
            LiveFolders::get().paths[mPath] = getpid();
        }
    }
    ~TempFolder()
    {
        std::error_code error;
        if (!mPath.empty()) {
            LiveFolders::get().paths.erase(mPath);
            std::filesystem::remove_all(mPath, error);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return mPath; }
    // The name below the folder, joined with a slash.
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }
    // The name below the folder as an engine path: joined with a backslash.
    std::string engine(const std::string& name) const { return mPath + "\\" + name; }

private:
    // The folders alive in this process, with the process that made each: a
    // forked child must not remove its parent's folders.
    struct LiveFolders {
        std::map<std::string, pid_t> paths;
        ~LiveFolders()
        {
            std::error_code error;
            for (const auto& [path, owner] : paths)
                if (owner == getpid())
                    std::filesystem::remove_all(path, error);
        }
        static LiveFolders& get()
        {
            static LiveFolders folders;
            return folders;
        }
    };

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
