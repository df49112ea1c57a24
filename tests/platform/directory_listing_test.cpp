#include "platform/directory_listing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/temp_folder.h"

namespace {

std::map<std::string, platform::DirectoryEntry> listAll(const std::string& pattern)
{
    std::map<std::string, platform::DirectoryEntry> found;
    platform::DirectoryListing listing;
    platform::DirectoryEntry entry;
    for (bool more = listing.first(pattern.c_str(), &entry); more; more = listing.next(&entry))
        found[entry.name] = entry;
    return found;
}

std::vector<std::string> names(const std::map<std::string, platform::DirectoryEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& [name, entry] : entries)
        out.push_back(name);
    return out;
}

TEST(DirectoryListing, MatchesPatternsWithoutRegardToCase)
{
    TempFolder folder;
    for (const char* name : {"A.TXT", "b.txt", "c.dat", "noext", "x[1].txt", ".profile"})
        writeBytes(folder / name, "12345");
    using Names = std::vector<std::string>;
    struct Case {
        const char* pattern;
        Names expected;
    };
    const Case cases[] = {
        {"*.txt", {"A.TXT", "b.txt", "x[1].txt"}},
        {"?.TxT", {"A.TXT", "b.txt"}},
        // '[' is an ordinary character.
        {"x[1].*", {"x[1].txt"}},
        // "*.*" matches every name, dots or not.
        {"*.*", {".", "..", ".profile", "A.TXT", "b.txt", "c.dat", "noext", "x[1].txt"}},
        {"NOEXT", {"noext"}},
        {"none*", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(listAll(folder / c.pattern)), c.expected) << c.pattern;
}

TEST(DirectoryListing, ReportsSizeKindFlagsAndTimes)
{
    TempFolder folder;
    writeBytes(folder / "data.bin", std::string(3000, 'x'));
    writeBytes(folder / ".hidden", "");
    writeBytes(folder / "locked.bin", "");
    chmod((folder / "locked.bin").c_str(), 0444);
    mkdir((folder / "sub").c_str(), 0777);
    // A link to a folder is never taken for the folder.
    ASSERT_EQ(symlink((folder / "sub").c_str(), (folder / "link").c_str()), 0);
    const timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    utimensat(AT_FDCWD, (folder / "data.bin").c_str(), times, 0);

    const auto entries = listAll(folder / "*");
    ASSERT_EQ(entries.size(), 7u);
    const platform::DirectoryEntry& data = entries.at("data.bin");
    EXPECT_EQ(data.size, 3000u);
    EXPECT_FALSE(data.isDirectory);
    EXPECT_FALSE(data.isHidden);
    EXPECT_FALSE(data.isReadOnly);
    EXPECT_EQ(data.lastAccess, 1000000000);
    EXPECT_EQ(data.lastWrite, 1200000000);
    EXPECT_GT(data.creation, 0);
    EXPECT_TRUE(entries.at("sub").isDirectory);
    EXPECT_FALSE(entries.at("link").isDirectory);
    EXPECT_TRUE(entries.at(".hidden").isHidden);
    EXPECT_FALSE(entries.at("..").isHidden);
    EXPECT_TRUE(entries.at("locked.bin").isReadOnly);
}

TEST(DirectoryListing, FailsForAMissingFolderAndEndsWithNoEntry)
{
    TempFolder folder;
    platform::DirectoryListing listing;
    platform::DirectoryEntry entry;
    EXPECT_FALSE(listing.first((folder / "none/*").c_str(), &entry));
    EXPECT_EQ(listing.getError(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(listing.isOpen());
    EXPECT_FALSE(listing.next(&entry));

    writeBytes(folder / "one.bin", "");
    ASSERT_TRUE(listing.first((folder / "ONE.BIN").c_str(), &entry));
    EXPECT_STREQ(entry.name, "one.bin");
    EXPECT_FALSE(listing.next(&entry));
    listing.close();
    EXPECT_FALSE(listing.isOpen());
}

} // namespace
