#include "support/file_cache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "common/temp_dir.hpp"
#include "support/sha256.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string kKey = sha256_hex("one");
const std::string kOtherKey = sha256_hex("two");

FileCache open_cache(const fs::path& root, std::uint64_t limit = kDefaultFileCacheLimit) {
    auto cache = FileCache::open(root, "section", limit);
    if (!cache) throw std::runtime_error(cache.error().message());
    return std::move(*cache);
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

void age(const fs::path& path, std::chrono::hours by) {
    const auto when = std::chrono::system_clock::now() - by;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(FileCache, StoresValuesUnderTheirKeysInPrivateFolders) {
    TempDir dir;
    const fs::path root = dir / "missing/parent/cache";
    const FileCache cache = open_cache(root);
    EXPECT_EQ(mode_of(dir / "missing"), 0700u);
    EXPECT_EQ(mode_of(root), 0700u);
    EXPECT_EQ(mode_of(root / "section"), 0700u);

    EXPECT_FALSE(cache.read(kKey));
    const std::string value("line\n\0binary\xff", 13);
    ASSERT_TRUE(cache.write(kKey, value));
    EXPECT_EQ(cache.read(kKey), value);
    EXPECT_EQ(mode_of(root / "section" / kKey), 0600u);
    ASSERT_TRUE(cache.write(kKey, ""));
    EXPECT_EQ(cache.read(kKey), "");
    // Another object on the same folder sees it; only digests name entries.
    EXPECT_EQ(open_cache(root).read(kKey), "");
    EXPECT_FALSE(cache.write("../escape", "x"));
    EXPECT_FALSE(cache.write(std::string(64, 'A'), "x"));
    EXPECT_FALSE(cache.read("size"));
}

TEST(FileCache, FoldersThatCannotServeAreRefused) {
    TempDir dir;
    dir.write("file", "x");
    auto under_file = FileCache::open(dir / "file" / "cache", "section");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().message(), "cannot create '" + (dir / "file").string() + "/cache': Not a directory");
    // The section must not lead elsewhere.
    dir.mkdir("cache");
    dir.mkdir("elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "cache/section");
    EXPECT_FALSE(FileCache::open(dir / "cache", "section"));
    // The root may pass through a link: the user chose it.
    fs::create_directory_symlink(dir / "elsewhere", dir / "linked");
    EXPECT_TRUE(FileCache::open(dir / "linked", "section"));
}

// Whatever sits under an entry's name that is not a whole entry for that key
// is a miss, and the next write replaces it.
TEST(FileCache, DamagedForeignAndPlantedEntriesAreMisses) {
    TempDir dir;
    const FileCache cache = open_cache(dir.path());
    const fs::path folder = dir / "section";
    ASSERT_TRUE(cache.write(kOtherKey, "value of two"));
    const std::string good = read_bytes(folder / kOtherKey);
    dir.write("outside", good);

    struct Case {
        std::string name;
        std::function<void(const fs::path&)> plant;
    };
    const std::vector<Case> cases = {
        {"empty", [&](const fs::path& at) { write_bytes(at, ""); }},
        {"truncated", [&](const fs::path& at) { write_bytes(at, good.substr(0, good.size() - 10)); }},
        {"a changed value byte",
         [&](const fs::path& at) {
             std::string changed = good;
             changed[good.find("value")] = 'V';
             write_bytes(at, changed);
         }},
        {"another key's entry", [&](const fs::path& at) { write_bytes(at, good); }},
        {"another layout", [&](const fs::path& at) { write_bytes(at, "kilnar cache 2\n" + good.substr(15)); }},
        {"a link to a valid entry", [&](const fs::path& at) { fs::create_symlink(dir / "outside", at); }},
        {"a FIFO", [&](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path entry = folder / kKey;
        fs::remove(entry);
        c.plant(entry);
        EXPECT_FALSE(cache.read(kKey));
        ASSERT_TRUE(cache.write(kKey, "fresh"));
        EXPECT_EQ(cache.read(kKey), "fresh");
        EXPECT_FALSE(fs::is_symlink(entry));
    }
    EXPECT_EQ(read_bytes(dir / "outside"), good) << "a link's target is never written";
    // A directory under the name cannot be replaced; it stays a miss.
    fs::remove(folder / kKey);
    fs::create_directory(folder / kKey);
    EXPECT_FALSE(cache.read(kKey));
    EXPECT_FALSE(cache.write(kKey, "fresh"));
    EXPECT_FALSE(cache.read(kKey));
}

TEST(FileCache, ConcurrentWritersLeaveWholeEntries) {
    TempDir dir;
    const std::set<std::string> values = {std::string(10, 'a'), std::string(100000, 'b'), std::string(5000, 'c')};
    std::atomic<bool> partial{false};
    std::vector<std::jthread> threads;
    for (const std::string& value : values) {
        threads.emplace_back([&, value] {
            const FileCache cache = open_cache(dir.path());  // an object per run
            for (int i = 0; i < 200; ++i) {
                cache.write(kKey, value);
                if (auto seen = cache.read(kKey); !seen || !values.contains(*seen)) partial = true;
            }
        });
    }
    threads.clear();
    EXPECT_FALSE(partial);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "section"), fs::directory_iterator()), 1);
}

TEST(FileCache, TrimKeepsTheBoundRemovingTheLeastRecentlyUsed) {
    TempDir dir;
    // Entries of up to 4 KiB count one block each: ten blocks allowed.
    const FileCache cache = open_cache(dir.path(), 10 * 4096);
    const fs::path folder = dir / "section";
    std::vector<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        keys.push_back(sha256_hex(std::to_string(i)));
        ASSERT_TRUE(cache.write(keys.back(), "value"));
        age(folder / keys.back(), std::chrono::hours(100 - i));  // key 0 is the oldest
    }
    cache.trim();
    EXPECT_EQ(read_bytes(folder / "size"), std::to_string(8 * 4096) + "\n");

    // Reading an entry renews it; a stale temporary file of a stopped run
    // goes, a fresh one (a run writing now) stays.
    EXPECT_TRUE(cache.read(keys[0]));
    dir.write("section/.tmp-stopped-run", "x");
    age(folder / ".tmp-stopped-run", std::chrono::hours(2));
    dir.write("section/.tmp-running", "x");
    // A second run adds four entries: twelve blocks are over the bound, and
    // trimming goes down to nine.
    const FileCache second = open_cache(dir.path(), 10 * 4096);
    for (int i = 8; i < 12; ++i) {
        keys.push_back(sha256_hex(std::to_string(i)));
        ASSERT_TRUE(second.write(keys.back(), "value"));
    }
    second.trim();
    std::set<std::string> left;
    for (const auto& item : fs::directory_iterator(folder)) left.insert(item.path().filename().string());
    const std::set<std::string> expected = {keys[0], keys[4],  keys[5],  keys[6], keys[7],       keys[8],
                                            keys[9], keys[10], keys[11], "size",  ".tmp-running"};
    EXPECT_EQ(left, expected);
    EXPECT_EQ(read_bytes(folder / "size"), std::to_string(9 * 4096) + "\n");

    // A damaged total is counted afresh; a run that wrote nothing does not trim.
    write_bytes(folder / "size", "garbage");
    open_cache(dir.path(), 10 * 4096).trim();
    EXPECT_EQ(read_bytes(folder / "size"), "garbage");
    ASSERT_TRUE(cache.write(keys[0], "value"));
    cache.trim();
    EXPECT_EQ(read_bytes(folder / "size"), std::to_string(9 * 4096) + "\n");
}

}  // namespace
}  // namespace kilnar
