#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/async_read.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/env_guard.h"

namespace {

// Every test that sets a current directory leaves the process's one in
// place again.
class FileSystem : public testing::Test {
protected:
    void TearDown() override { platform::setCurrentDirectory(""); }

    TempFolder mFolder;
};

TEST_F(FileSystem, RelativePathsGoBelowTheCurrentDirectory)
{
    ASSERT_TRUE(platform::setCurrentDirectory(mFolder.path().c_str()));
    struct Case {
        const char* path;
        std::string resolved;
    };
    const Case cases[] = {
        {"data/sub/x.bin", mFolder / "data/sub/x.bin"},
        // Backslashes are ordinary characters here.
        {"a\\b", mFolder / "a\\b"},
        {"/nowhere/x", "/nowhere/x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::resolvePath(c.path), c.resolved) << c.path;

    ASSERT_TRUE(platform::setCurrentDirectory(""));
    EXPECT_EQ(platform::resolvePath("no_such_folder/x"), "no_such_folder/x");
    EXPECT_FALSE(platform::setCurrentDirectory(std::string(2000, 'a').c_str()));
    EXPECT_EQ(platform::lastFileError(), static_cast<uint32_t>(ENAMETOOLONG));
}

TEST_F(FileSystem, FindsEntriesWhoseLetterCaseDiffers)
{
    writeBytes(mFolder / "Data/Sub/File.TXT", "upper");
    // With both spellings present the exact one wins.
    writeBytes(mFolder / "Data/Sub/exact.bin", "lower");
    writeBytes(mFolder / "Data/Sub/EXACT.bin", "upper");

    const std::string asked = mFolder / "data/SUB/file.txt";
    EXPECT_TRUE(platform::pathExists(asked.c_str()));
    EXPECT_EQ(platform::resolvePath(asked.c_str()), mFolder / "Data/Sub/File.TXT");
    EXPECT_EQ(platform::resolvePath((mFolder / "Data/Sub/exact.bin").c_str()), mFolder / "Data/Sub/exact.bin");

    const int fd = platform::openFile(asked.c_str(), platform::FileAccess::Read, platform::FileCreation::OpenExisting);
    ASSERT_GE(fd, 0);
    char text[8] = {};
    EXPECT_EQ(platform::readFile(fd, text, sizeof(text)), 5);
    EXPECT_STREQ(text, "upper");
    platform::closeFile(fd);

    // From the first component that matches nothing the text is kept.
    EXPECT_EQ(platform::resolvePath((mFolder / "DATA/None/File.txt").c_str()), mFolder / "Data/None/File.txt");
    EXPECT_FALSE(platform::pathExists((mFolder / "data/none").c_str()));
    EXPECT_EQ(platform::lastFileError(), static_cast<uint32_t>(ENOENT));

    // A new file goes into the existing folder of another spelling.
    const int created = platform::openFile((mFolder / "DATA/sub/new.bin").c_str(), platform::FileAccess::Write,
                                           platform::FileCreation::CreateAlways);
    ASSERT_GE(created, 0);
    platform::closeFile(created);
    EXPECT_TRUE(std::filesystem::exists(mFolder / "Data/Sub/new.bin"));
}

TEST_F(FileSystem, OpenCreationRules)
{
    const std::string path = mFolder / "f.bin";
    using platform::FileAccess;
    using platform::FileCreation;

    EXPECT_EQ(platform::openFile(path.c_str(), FileAccess::Read, FileCreation::OpenExisting), -1);
    EXPECT_EQ(platform::lastFileError(), static_cast<uint32_t>(ENOENT));

    writeBytes(mFolder / "f.bin", "abcdef");
    int fd = platform::openFile(path.c_str(), FileAccess::Write, FileCreation::OpenAlways);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::getFileSize(fd), 6);
    EXPECT_EQ(platform::writeFile(fd, "XY", 2), 2);
    platform::closeFile(fd);
    EXPECT_EQ(readBytes(mFolder / "f.bin"), "XYcdef");

    fd = platform::openFile(path.c_str(), FileAccess::ReadWrite, FileCreation::CreateAlways);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::getFileSize(fd), 0);
    platform::closeFile(fd);

    // A folder is never opened as a file.
    EXPECT_EQ(platform::openFile(mFolder.path().c_str(), FileAccess::Read, FileCreation::OpenExisting), -1);
    EXPECT_EQ(platform::lastFileError(), static_cast<uint32_t>(EISDIR));
}

TEST_F(FileSystem, ReadsStopAtTheEndAndSeeksRefuseNegativeTargets)
{
    writeBytes(mFolder / "f.bin", "0123456789");
    const int fd = platform::openFile((mFolder / "f.bin").c_str(), platform::FileAccess::ReadWrite,
                                      platform::FileCreation::OpenExisting);
    ASSERT_GE(fd, 0);
    char buffer[16] = {};
    EXPECT_EQ(platform::readFileAt(fd, buffer, 16, 6), 4);
    EXPECT_STREQ(buffer, "6789");
    EXPECT_EQ(platform::readFileAt(fd, buffer, 16, 10), 0);

    EXPECT_EQ(platform::seekFile(fd, 3, platform::SeekOrigin::Begin), 3);
    EXPECT_EQ(platform::seekFile(fd, -2, platform::SeekOrigin::End), 8);
    EXPECT_EQ(platform::seekFile(fd, -9, platform::SeekOrigin::Current), -1);
    EXPECT_EQ(platform::lastFileError(), static_cast<uint32_t>(EINVAL));

    EXPECT_TRUE(platform::setFileSize(fd, 4));
    EXPECT_EQ(platform::getFileSize(fd), 4);
    platform::closeFile(fd);
}

TEST_F(FileSystem, CopyReplacesButNeverEmptiesItsSource)
{
    writeBytes(mFolder / "a.bin", "source");
    writeBytes(mFolder / "b.bin", "an older and longer target");
    const std::string a = mFolder / "a.bin", b = mFolder / "b.bin";
    EXPECT_TRUE(platform::copyFile(a.c_str(), b.c_str()));
    EXPECT_EQ(readBytes(mFolder / "b.bin"), "source");

    // The same file under another spelling is still the same file.
    EXPECT_FALSE(platform::copyFile(a.c_str(), (mFolder / "A.BIN").c_str()));
    EXPECT_EQ(readBytes(mFolder / "a.bin"), "source");
    EXPECT_FALSE(platform::copyFile((mFolder / "none.bin").c_str(), b.c_str()));
    EXPECT_EQ(platform::lastFileError(), static_cast<uint32_t>(ENOENT));
}

// A replacement that cannot be written leaves the old file whole and no
// temporary file behind.
TEST_F(FileSystem, ReplacingContentsIsAllOrNothing)
{
    const std::string path = mFolder / "config.ini";
    const std::string text = "new contents";
    writeBytes(path, "old contents");
    EXPECT_TRUE(platform::replaceFileContents(path.c_str(), text.data(), static_cast<uint32_t>(text.size())));
    EXPECT_EQ(readBytes(path), text);
    EXPECT_TRUE(platform::replaceFileContents(path.c_str(), nullptr, 0));
    EXPECT_EQ(readBytes(path), "");

    // The temporary name taken by a folder: the new file cannot be made.
    writeBytes(path, "old contents");
    const std::string blocked = path + ".tmp-" + std::to_string(getpid());
    std::filesystem::create_directory(blocked);
    EXPECT_FALSE(platform::replaceFileContents(path.c_str(), text.data(), static_cast<uint32_t>(text.size())));
    EXPECT_EQ(readBytes(path), "old contents");
    std::filesystem::remove(blocked);

    const std::string missing = mFolder / "no/such/config.ini";
    EXPECT_FALSE(platform::replaceFileContents(missing.c_str(), text.data(), static_cast<uint32_t>(text.size())));
    EXPECT_EQ(platform::lastFileError(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder.path()), {}), 1);
}

TEST_F(FileSystem, MoveNeverReplacesATarget)
{
    writeBytes(mFolder / "a.bin", "a");
    writeBytes(mFolder / "b.bin", "b");
    const std::string a = mFolder / "a.bin", b = mFolder / "b.bin", c = mFolder / "c.bin";
    EXPECT_FALSE(platform::moveFile(a.c_str(), b.c_str()));
    EXPECT_EQ(platform::lastFileError(), static_cast<uint32_t>(EEXIST));
    EXPECT_EQ(readBytes(mFolder / "b.bin"), "b");
    EXPECT_TRUE(platform::moveFile(a.c_str(), c.c_str()));
    EXPECT_FALSE(platform::pathExists(a.c_str()));
    EXPECT_EQ(readBytes(mFolder / "c.bin"), "a");
}

TEST_F(FileSystem, FoldersAndFilesAreRemovedByTheirOwnCalls)
{
    const std::string folder = mFolder / "sub";
    const std::string file = mFolder / "sub/f.bin";
    EXPECT_TRUE(platform::createDirectory(folder.c_str()));
    EXPECT_FALSE(platform::createDirectory(folder.c_str()));
    EXPECT_TRUE(platform::isDirectory(folder.c_str()));
    writeBytes(mFolder / "sub/f.bin", "x");
    EXPECT_FALSE(platform::isDirectory(file.c_str()));

    EXPECT_FALSE(platform::deleteFile(folder.c_str()));
    EXPECT_FALSE(platform::removeDirectory(folder.c_str()));
    EXPECT_EQ(platform::lastFileError(), static_cast<uint32_t>(ENOTEMPTY));
    EXPECT_TRUE(platform::deleteFile(file.c_str()));
    EXPECT_TRUE(platform::removeDirectory(folder.c_str()));
    EXPECT_FALSE(platform::pathExists(folder.c_str()));
}

TEST_F(FileSystem, UserDataFolderFollowsXdg)
{
    char out[260];
    ScopedEnv data("XDG_DATA_HOME", mFolder / "data");
    ASSERT_TRUE(platform::getUserDataFolder(out, sizeof(out)));
    EXPECT_EQ(std::string(out), mFolder / "data");

    // A relative value is not a valid XDG folder: the default is used.
    data.set("relative/data");
    ScopedEnv home("HOME", mFolder / "home");
    ASSERT_TRUE(platform::getUserDataFolder(out, sizeof(out)));
    EXPECT_EQ(std::string(out), mFolder / "home/.local/share");
    data.set(nullptr);
    ASSERT_TRUE(platform::getUserDataFolder(out, sizeof(out)));
    EXPECT_EQ(std::string(out), mFolder / "home/.local/share");

    char small[8] = "junk";
    EXPECT_FALSE(platform::getUserDataFolder(small, sizeof(small)));
    EXPECT_STREQ(small, "");
}

TEST_F(FileSystem, UserConfigFolderFollowsXdg)
{
    char out[260];
    std::string fromVariable;
    std::string fromHome;
    {
        ScopedEnv config("XDG_CONFIG_HOME", mFolder / "config");
        ASSERT_TRUE(platform::getUserConfigFolder(out, sizeof(out)));
        fromVariable = out;
        config.set("relative/config");
        ScopedEnv home("HOME", mFolder / "home");
        ASSERT_TRUE(platform::getUserConfigFolder(out, sizeof(out)));
        fromHome = out;
    }

    EXPECT_EQ(fromVariable, mFolder / "config");
    EXPECT_EQ(fromHome, mFolder / "home/.config");
}

TEST_F(FileSystem, AsyncReadDeliversInTheBackground)
{
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    writeBytes(mFolder / "f.bin", bytes);
    const int fd = platform::openFile((mFolder / "f.bin").c_str(), platform::FileAccess::Read,
                                      platform::FileCreation::OpenExisting);
    ASSERT_GE(fd, 0);

    platform::AsyncRead read;
    uint32_t error = 1;
    EXPECT_EQ(read.wait(&error), 0u) << "nothing started yet";
    EXPECT_EQ(error, 0u);

    std::string out(90000, 'x');
    ASSERT_TRUE(read.start(fd, out.data(), 90000, 4096));
    EXPECT_EQ(read.wait(&error), 90000u);
    EXPECT_EQ(error, 0u);
    EXPECT_FALSE(read.isBusy());
    EXPECT_EQ(out, bytes.substr(4096, 90000));

    // Past the end only the bytes that exist arrive.
    ASSERT_TRUE(read.start(fd, out.data(), 90000, 50000));
    EXPECT_EQ(read.wait(&error), 50000u);
    platform::closeFile(fd);

    // A read that fails delivers nothing and keeps the error.
    const int folder = open(mFolder.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_TRUE(read.start(folder, out.data(), 100, 0));
    EXPECT_EQ(read.wait(&error), 0u);
    EXPECT_EQ(error, static_cast<uint32_t>(EISDIR));
    close(folder);
}

} // namespace
