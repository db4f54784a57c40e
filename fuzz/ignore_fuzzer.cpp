// Ignore files: reads the input, up to its first NUL byte, as a build-context
// ignore file and as a gitignore file, and asks both about the paths that
// follow, one a line. Asserts that cleaning a path is idempotent and that the
// context matcher's answer does not depend on how the path is spelt before
// cleaning; the rest is for the sanitizers and the time limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "repository/context_ignore.hpp"
#include "repository/gitignore.hpp"

namespace {

using namespace kilnar;
using fuzzing::fail;

constexpr std::string_view kDefaultPaths = "src/app.py\nnode_modules/x/y\n.git/HEAD\ndocs/README.md\n./a/../b//c/";

void check_path(const ContextIgnoreMatcher& context, const GitignoreMatcher& git, std::string_view path) {
    const std::string cleaned = clean_slash_path(path);
    if (clean_slash_path(cleaned) != cleaned) fail("cleaning is not idempotent", path);
    const bool excluded = context.is_excluded(path);
    if (context.is_excluded(cleaned) != excluded) fail("spelling changes the answer", path);
    static_cast<void>(git.decide(path, false));
    static_cast<void>(git.decide_path_or_parents(path, true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view patterns = input.substr(0, split);
    const ContextIgnoreMatcher context(patterns);
    GitignoreMatcher git;
    git.add_text(patterns);

    std::string_view paths = split < input.size() ? input.substr(split + 1) : kDefaultPaths;
    std::size_t count = 0;
    while (!paths.empty() && count++ < 64) {
        const std::size_t end = std::min(paths.find('\n'), paths.size());
        check_path(context, git, paths.substr(0, end));
        paths.remove_prefix(std::min(end + 1, paths.size()));
    }
    return 0;
}
