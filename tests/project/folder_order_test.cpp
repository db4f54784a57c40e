// The folders of src/ depend one way: a file includes only its own folder
// and the folders to its left in the order the developer guide draws
// (CONTRIBUTING.md, "The house"), never a sibling or a folder to its right.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/corpus.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = KILNAR_SOURCE_DIR;

// Each folder's place in the guide's drawing, an indented line such as
// "    support → records, formats → parser": folders separated by commas
// share a place.
std::map<std::string, std::size_t> folder_order() {
    const std::string guide = testing::read_file(kSourceDir / "CONTRIBUTING.md");
    std::map<std::string, std::size_t> order;
    for (std::string_view line : split(guide, '\n')) {
        if (!line.starts_with("    ") || line.find("→") == std::string_view::npos) continue;
        std::size_t place = 0;
        for (std::size_t start = 0; start <= line.size(); ++place) {
            const std::size_t arrow = line.find("→", start);
            const std::string_view group =
                line.substr(start, arrow == std::string_view::npos ? std::string_view::npos : arrow - start);
            for (std::string_view folder : split(group, ','))
                order[std::string(trim_ascii_white_space(folder))] = place;
            if (arrow == std::string_view::npos) break;
            start = arrow + std::string_view("→").size();
        }
        break;
    }
    return order;
}

// The first path component of every `#include "..."` in `text`.
std::vector<std::string> included_folders(std::string_view text) {
    std::vector<std::string> folders;
    for (std::string_view line : split(text, '\n')) {
        if (!line.starts_with("#include \"")) continue;
        line.remove_prefix(std::string_view("#include \"").size());
        if (const std::size_t slash = line.find('/'); slash != std::string_view::npos) {
            folders.emplace_back(line.substr(0, slash));
        }
    }
    return folders;
}

TEST(FolderOrder, EveryIncludeNamesItsOwnFolderOrOneToItsLeft) {
    const auto order = folder_order();
    ASSERT_GT(order.size(), 5u) << "no folder order drawn in CONTRIBUTING.md";
    std::size_t files = 0;
    for (const auto& top : fs::directory_iterator(kSourceDir / "src")) {
        if (!top.is_directory()) continue;
        const std::string folder = top.path().filename().string();
        const auto place = order.find(folder);
        ASSERT_NE(place, order.end()) << "src/" << folder << "/ has no place in the guide's folder order";
        for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
            if (!entry.is_regular_file()) continue;
            ++files;
            for (const std::string& included : included_folders(testing::read_file(entry.path()))) {
                if (included == folder || !fs::is_directory(kSourceDir / "src" / included)) continue;
                const auto to = order.find(included);
                EXPECT_TRUE(to != order.end() && to->second < place->second)
                    << fs::relative(entry.path(), kSourceDir).string() << " includes " << included
                    << "/, which is not to the left of " << folder << "/";
            }
        }
    }
    EXPECT_GT(files, 100u);
}

// nlohmann-json sits behind our one JSON module: nothing else includes it.
TEST(FolderOrder, OnlyTheJsonModuleIncludesTheJsonLibrary) {
    for (const auto& entry : fs::recursive_directory_iterator(kSourceDir / "src")) {
        if (!entry.is_regular_file() || entry.path().stem() == "json_reader") continue;
        EXPECT_EQ(testing::read_file(entry.path()).find("#include <nlohmann/"), std::string::npos)
            << fs::relative(entry.path(), kSourceDir).string();
    }
}

}  // namespace
}  // namespace kilnar
