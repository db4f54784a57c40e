/*
 * Tests the file helpers through real files in a temporary folder. read_file_bytes returns raw
 * bytes under a size cap, optionally given a size seen before, and read_text_file also requires
 * valid UTF-8. write_regular_file replaces a regular file whole. The tests check error messages
 * word for word: system reasons appear without the path, and refusals to write quote the path and
 * say the file was left unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/temp_dir.hpp"
#include "support/files.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

TEST(Files, ReadErrorsCarryTheSystemMessage) {
    testing::TempDir tmp;
    const auto file = tmp.write("ten.txt", "0123456789");
    EXPECT_EQ(*read_file_bytes(file), "0123456789");
    // Ten bytes against a cap of four fail, and the message states the cap, not the file's size.
    auto capped = read_file_bytes(file, 4);
    ASSERT_FALSE(capped.ok());
    EXPECT_EQ(capped.error().message(), "file is larger than 4 bytes");
    EXPECT_EQ(read_file_bytes(file, 8).error().message(), "file is larger than 8 bytes");
    // The message is the system's reason alone; the path is not part of it.
    EXPECT_EQ(read_file_bytes(tmp / "missing").error().message(), "No such file or directory");
    EXPECT_EQ(read_file_bytes(tmp.path()).error().message(), "Is a directory");
    const auto latin1 = tmp.write("latin1.txt", "caf\xE9");
    // The same Latin-1 byte that read_text_file rejects comes back unchanged from read_file_bytes,
    // which applies no encoding check.
    EXPECT_EQ(read_text_file(latin1).error().message(), "stream did not contain valid UTF-8");
    EXPECT_EQ(*read_file_bytes(latin1), "caf\xE9");
}

// A size seen before spares the read that finds the end; a file that has
// changed since is still read whole, and the limit still holds.
TEST(Files, ReadsTheWholeFileWhateverSizeWasSeenBefore) {
    testing::TempDir tmp;
    const auto file = tmp.write("ten.txt", "0123456789");
    // The hints lie below, at and above the real size of ten, up to 1 MiB. Each must still give
    // all ten bytes, and a cap of eight must still fail.
    for (const std::uint64_t seen : {0, 1, 9, 10, 11, 1 << 20}) {
        auto read = read_file_bytes(file, kMaxReadBytes, seen);
        ASSERT_TRUE(read.ok()) << seen;
        EXPECT_EQ(*read, "0123456789") << seen;
        EXPECT_EQ(read_file_bytes(file, 8, seen).error().message(), "file is larger than 8 bytes") << seen;
    }
    // A size hint does not skip the check that the path is a regular file.
    EXPECT_EQ(read_file_bytes(tmp.path(), kMaxReadBytes, 4096).error().message(), "Is a directory");
    // A hint of zero that is true for an empty file yields the empty string, not an error.
    EXPECT_EQ(*read_file_bytes(tmp.write("empty.txt", ""), kMaxReadBytes, 0), "");
}

// Every way a text file can fail to read names its reason.
TEST(Files, ReadTextFileNamesWhyItFailed) {
    testing::TempDir tmp;
    tmp.write("Dockerfile", "FROM debian\n");
    // Two links that name each other never resolve, so opening either fails with the system's loop
    // error.
    fs::create_symlink("loop-b", tmp / "loop-a");
    fs::create_symlink("loop-a", tmp / "loop-b");
    // "FROM" as UTF-16 little-endian, with the mark editors write.
    tmp.write("utf16le", std::string("\xff\xfe"
                                     "F\0R\0O\0M\0",
                                     10));
    // The same text in big-endian order with the reversed mark gets the same explanation as the
    // little-endian file.
    tmp.write("utf16be", std::string("\xfe\xff"
                                     "\0F\0R\0O\0M",
                                     10));
    tmp.write("locked", "FROM debian\n");
    ::chmod((tmp / "locked").c_str(), 0);
    const struct {
        const char* name;
        std::string reason;
    } cases[] = {
        {"missing", "No such file or directory"},
        {"Dockerfile/inner", "Not a directory"},
        {".", "Is a directory"},
        {"loop-a", "Too many levels of symbolic links"},
        {"utf16le", "stream did not contain valid UTF-8 (it starts with a UTF-16 byte-order mark)"},
        {"utf16be", "stream did not contain valid UTF-8 (it starts with a UTF-16 byte-order mark)"},
        {"locked", "Permission denied"},
    };
    for (const auto& c : cases) {
        // Permissions do not bind a privileged user.
        if (std::string_view(c.name) == "locked" && ::access((tmp / "locked").c_str(), R_OK) == 0) continue;
        const auto text = read_text_file(tmp / c.name);
        ASSERT_FALSE(text.ok()) << c.name;
        EXPECT_EQ(text.error().message(), c.reason) << c.name;
    }
    // The size cap in the unit people read.
    EXPECT_EQ(read_file_bytes("/dev/zero", std::size_t{1} << 20).error().message(), "file is larger than 1 MiB");
}

TEST(WriteRegularFile, ReplacesWholeKeepsModeAndLeavesNothingBehind) {
    testing::TempDir dir;
    const fs::path file = dir.write("b.json", "old content that is longer");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(write_regular_file(file, "new"));
    EXPECT_EQ(read_file_bytes(file).value(), "new");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_TRUE(write_regular_file(dir / "fresh.json", "made"));
    EXPECT_EQ(read_file_bytes(dir / "fresh.json").value(), "made");
    const Status missing_dir = write_regular_file(dir / "no/such/b.json", "x");
    EXPECT_EQ(missing_dir.error().message(), "No such file or directory");
    // Only b.json and fresh.json remain; no temporary file from either write is left in the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(WriteRegularFile, RefusesEverythingButARegularFileAndWritesNothingThroughIt) {
    testing::TempDir dir;
    const fs::path outside = dir.write("outside/victim", "precious");
    dir.mkdir("repo/taken");
    fs::create_symlink(outside, dir / "repo/link");
    fs::create_symlink(dir / "outside/not-yet", dir / "repo/dangling");
    fs::create_symlink("/dev/null", dir / "repo/device");
    ASSERT_EQ(::mkfifo((dir / "repo/fifo").c_str(), 0600), 0);
    // A link is refused whatever it points at: a file, a missing target or a device. A FIFO and a
    // directory are refused as not regular files.
    const std::pair<const char*, const char*> cases[] = {
        {"link", "is a symbolic link"},    {"dangling", "is a symbolic link"}, {"device", "is a symbolic link"},
        {"fifo", "is not a regular file"}, {"taken", "is not a regular file"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        const fs::path path = dir / "repo" / name;
        // A FIFO opened for writing with no reader would block the test.
        EXPECT_EQ(write_regular_file(path, "attack").error().message(),
                  "'" + path.string() + "' " + reason + "; it was left unchanged");
    }
    EXPECT_EQ(read_file_bytes(outside).value(), "precious");
    // The dangling link's target was not created by the refused write.
    EXPECT_FALSE(fs::exists(dir / "outside/not-yet"));
    // The folder still holds exactly its five planted entries: taken, link, dangling, device and
    // fifo.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "repo"), fs::directory_iterator()), 5);
}

TEST(WriteRegularFile, RewritesInPlaceWhereTheFolderAllowsNoNewFile) {
    // Folder permissions do not bind root, so the folder could not deny a new file.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
    testing::TempDir dir;
    const fs::path file = dir.write("locked/b.json", "old content that is longer");
    ::chmod((dir / "locked").c_str(), 0555);
    const Status status = write_regular_file(file, "new");
    ::chmod((dir / "locked").c_str(), 0755);
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_EQ(read_file_bytes(file).value(), "new");
}

}  // namespace
}  // namespace kilnar
