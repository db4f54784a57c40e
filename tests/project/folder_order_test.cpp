// The folders of src/ depend one way: a file includes only its own folder
// and the folders to its left in the order the developer guide draws
// (CONTRIBUTING.md, "The house"), never a sibling or a folder to its right.
// Inside src/rules/, an analysis includes no check family and none of the
// catalogue's files, and a check family includes no other family. Includes
// are read as the compiler finds them: either bracket form, a directive
// with blanks after the '#', and paths relative to the including file or
// through other folders, resolved and normalised.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/corpus.hpp"
#include "common/temp_dir.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = KILNAR_SOURCE_DIR;

// Each folder's place in the guide's drawing, an indented line such as
// "    support → records, formats → parser": folders separated by commas
// share a place.
std::map<std::string, std::size_t> folder_order(const fs::path& root) {
    const std::string guide = testing::read_file(root / "CONTRIBUTING.md");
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

struct Include {
    enum class Form { Quoted, Angled, Macro };
    std::string written;  // the directive's path as written
    Form form = Form::Quoted;
};

// The path of a line that is an include directive, as the preprocessor
// reads one: blanks allowed around the '#'. A directive naming a macro is
// returned as written, unquoted, and resolves to nothing we can check.
std::optional<Include> include_directive(std::string_view line) {
    line = trim_ascii_white_space(line);
    if (!line.starts_with('#')) return std::nullopt;
    line = trim_ascii_white_space(line.substr(1));
    if (!line.starts_with("include")) return std::nullopt;
    line = trim_ascii_white_space(line.substr(std::string_view("include").size()));
    if (line.empty()) return std::nullopt;
    const char open = line[0];
    const std::size_t close = line.find(open == '"' ? '"' : '>', 1);
    if ((open != '"' && open != '<') || close == std::string_view::npos) {
        return Include{std::string(line), Include::Form::Macro};
    }
    return Include{std::string(line.substr(1, close - 1)), open == '"' ? Include::Form::Quoted : Include::Form::Angled};
}

// The file under `src` that an include in `file` names, relative to `src`:
// a quoted path is looked for beside the including file first, then on the
// include path (src/); an angle path on the include path only. None for a
// file outside src/ (the standard library, fmt, ...).
std::optional<fs::path> resolve_include(const fs::path& src, const fs::path& file, const Include& include) {
    std::vector<fs::path> candidates;
    if (include.form == Include::Form::Quoted)
        candidates.push_back((file.parent_path() / include.written).lexically_normal());
    candidates.push_back((src / include.written).lexically_normal());
    for (const fs::path& candidate : candidates) {
        if (!fs::is_regular_file(candidate)) continue;
        const fs::path relative = candidate.lexically_relative(src);
        if (relative.empty() || *relative.begin() == "..") return std::nullopt;
        return relative;
    }
    return std::nullopt;
}

// A check family: its path under src/rules/checks/ without the extension,
// so that a family's source and header are one family.
std::optional<fs::path> check_family(const fs::path& relative) {
    auto part = relative.begin();
    if (relative.end() == part || *part != "rules" || ++part == relative.end() || *part != "checks") {
        return std::nullopt;
    }
    if (relative == "rules/checks.hpp") return std::nullopt;
    return fs::path(relative).replace_extension();
}

bool is_analysis(const fs::path& relative) { return relative.string().starts_with("rules/analysis/"); }

// What may be wrong with `from` (relative to src/) including `to`, within
// src/rules/; empty when nothing is.
std::string rules_break(const fs::path& from, const fs::path& to) {
    if (is_analysis(from) && !is_analysis(to) && *to.begin() == "rules") {
        return "an analysis includes only analyses and lower folders";
    }
    if (const auto family = check_family(from)) {
        const auto included = check_family(to);
        if (included && *included != *family) return "a check family includes no other family";
        if (!included && *to.begin() == "rules" && !is_analysis(to) && to != "rules/catalogue.hpp" &&
            to != "rules/checks.hpp") {
            return "a check family adds only rules/catalogue.hpp and rules/checks.hpp to the analyses";
        }
    }
    return {};
}

// Every way the files of `root`/src/ break the order, one line each.
std::vector<std::string> order_breaks(const fs::path& root) {
    const fs::path src = root / "src";
    const auto order = folder_order(root);
    std::vector<std::string> breaks;
    if (order.size() < 5) return {"no folder order drawn in CONTRIBUTING.md"};
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = entry.path().lexically_relative(src);
        const std::string shown = "src/" + relative.generic_string();
        if (std::distance(relative.begin(), relative.end()) < 2) {
            breaks.push_back(shown + " lies at the root of src/, outside every folder");
            continue;
        }
        const std::string folder = relative.begin()->string();
        const auto place = order.find(folder);
        if (place == order.end()) {
            breaks.push_back(shown + " is in src/" + folder + "/, which has no place in the guide's folder order");
            continue;
        }
        const std::string text = testing::read_file(entry.path());
        for (std::string_view line : split(text, '\n')) {
            const auto include = include_directive(line);
            if (!include) continue;
            if (include->form == Include::Form::Macro) {
                breaks.push_back(shown + " includes " + include->written + ", which names no file");
                continue;
            }
            const auto to = resolve_include(src, entry.path(), *include);
            if (!to) continue;
            const std::string to_folder = to->begin()->string();
            if (std::distance(to->begin(), to->end()) < 2) {
                breaks.push_back(shown + " includes src/" + to->generic_string() + ", outside every folder");
                continue;
            }
            if (to_folder != folder) {
                const auto to_place = order.find(to_folder);
                if (to_place == order.end() || to_place->second >= place->second) {
                    breaks.push_back(shown + " includes " + include->written + " (src/" + to->generic_string() +
                                     "), which is not to the left of " + folder + "/");
                }
                continue;
            }
            if (const std::string reason = rules_break(relative, *to); !reason.empty()) {
                breaks.push_back(shown + " includes " + include->written + ": " + reason);
            }
        }
    }
    return breaks;
}

TEST(FolderOrder, EveryIncludeNamesItsOwnFolderOrOneToItsLeft) {
    ASSERT_TRUE(fs::is_directory(kSourceDir / "src/rules/analysis"));
    for (const std::string& found : order_breaks(kSourceDir)) ADD_FAILURE() << found;
}

// A scratch copy of the tree, broken one way at a time: the guard must find
// each break.
TEST(FolderOrder, TheGuardFindsEveryWayOfBreakingTheOrder) {
    const testing::TempDir scratch;
    fs::copy(kSourceDir / "src", scratch / "src", fs::copy_options::recursive);
    fs::copy_file(kSourceDir / "CONTRIBUTING.md", scratch / "CONTRIBUTING.md");
    ASSERT_EQ(order_breaks(scratch.path()), std::vector<std::string>{});

    struct Break {
        std::string_view file;
        std::string_view text;
    };
    const Break breaks[] = {
        {"src/support/order_break.cpp", "#include \"rules/catalogue.hpp\"\n"},
        {"src/support/order_break.hpp", "#include <rules/catalogue.hpp>\n"},
        {"src/support/order_break.cpp", "#include \"support/../rules/catalogue.hpp\"\n"},
        {"src/support/order_break.cpp", "#include \"../rules/catalogue.hpp\"\n"},
        {"src/support/order_break.cpp", "  #  include \"rules/catalogue.hpp\"\n"},
        {"src/support/order_break.cpp", "#define ORDER_BREAK \"rules/catalogue.hpp\"\n#include ORDER_BREAK\n"},
        {"src/config/order_break.cpp", "#include \"policy/semver.hpp\"\n"},
        {"src/order_break.cpp", "int order_break = 0;\n"},
        {"src/unplaced/order_break.cpp", "int order_break = 0;\n"},
        {"src/rules/analysis/order_break.cpp", "#include \"rules/catalogue.hpp\"\n"},
        {"src/rules/analysis/order_break.cpp", "#include \"../checks/stage_reference_rules.hpp\"\n"},
        {"src/rules/checks/order_break_rules.cpp", "#include \"rules/checks/stage_reference_rules.hpp\"\n"},
        {"src/rules/checks/packages/order_break_rules.cpp", "#include \"rules/runner.hpp\"\n"},
    };
    for (const Break& broken : breaks) {
        const fs::path file = scratch.write(broken.file, broken.text);
        const std::vector<std::string> found = order_breaks(scratch.path());
        EXPECT_EQ(found.size(), 1u) << broken.file << ": " << broken.text;
        fs::remove(file);
        if (fs::is_empty(file.parent_path())) fs::remove(file.parent_path());
    }
    ASSERT_EQ(order_breaks(scratch.path()), std::vector<std::string>{});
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
