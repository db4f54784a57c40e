// Imports its input as a Hadolint configuration (`init --from-hadolint`).
// Asserts that a refused file fails with a message, and that an accepted one
// gives kilnar.toml text that reads back (TOML syntax, keys and types), with
// its unmapped rules and settings listed once each in byte order; the rest
// is for the sanitizers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_reader.hpp"
#include "fuzz_support.hpp"
#include "hadolint/hadolint_import.hpp"

namespace {

using namespace kilnar;
using fuzzing::fail;

const std::filesystem::path& hadolint_path() {
    static const std::filesystem::path path = fuzzing::make_workspace("kilnar-hadolint-fuzzer") / ".hadolint.yaml";
    return path;
}

void check_listed_once_in_order(const std::vector<std::string>& items, std::string_view what) {
    if (std::adjacent_find(items.begin(), items.end(), std::greater_equal<>()) != items.end()) {
        fail(what, "not in byte order or listed twice");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& path = hadolint_path();
    fuzzing::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));
    auto imported = import_hadolint(path);
    if (!imported) {
        if (imported.error().message().empty()) fail("import", "error without a message");
        return 0;
    }
    auto config = read_kilnar_config_text(imported->config_text);
    if (!config) fail("the written kilnar.toml does not read back", config.error().message());
    check_listed_once_in_order(imported->unmapped_rules, "unmapped rules");
    check_listed_once_in_order(imported->unmapped_settings, "unmapped settings");
    return 0;
}
