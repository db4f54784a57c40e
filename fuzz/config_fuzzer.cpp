// Loads its input as kilnar.toml the way a run does (typed reading, the
// `extends` chain, presets, merging, validation), then resolves the settings
// and lint options of two targets and lints a build file full of suppression
// directives with them. Asserts that loading either succeeds or fails with a
// message, and that whatever validation accepts is usable: effective settings
// and lint options resolve or fail with a message, and the suppression step
// runs with the configured policy (its reason pattern among them).
//
// Beside the input, the workspace holds base.toml, which the input may extend.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "../tests/run/report_invariants.hpp"
#include "config/loader.hpp"
#include "fuzz_support.hpp"
#include "run/post_process.hpp"
#include "run/target_options.hpp"

namespace {

using namespace kilnar;
using fuzzing::fail;

constexpr std::string_view kBase = R"(preset = "strict"
skip = ["DF003"]
severity-overrides = { DF014 = "info" }
required-labels = { maintainer = "email" }
approved-registries = ["docker.io"]
max-suppression-days = 90
suppression-reason-pattern = "^[A-Z]+-[0-9]+"

[shellcheck]
exclude = ["SC2086"]

[[overrides]]
paths = ["legacy/**"]
preset = "minimal"
no-fail = true
)";

constexpr std::string_view kDockerfile = R"(# kilnar global ignore=DF001 reason="OPS-1 base image" expires=2000-01-01
# kilnar ignore=DF014,df013 reason='OPS-2' expires=2099-12-31
FROM ubuntu:latest
# kilnar ignore=DF999
RUN apt-get install curl
# kilnar ignore=DF005 reason=
RUN pip install flask
)";

const std::filesystem::path& workspace() {
    static const std::filesystem::path directory = [] {
        std::filesystem::path path = fuzzing::make_workspace("kilnar-config-fuzzer");
        fuzzing::write_file(path / "base.toml", kBase);
        std::filesystem::create_directories(path / "legacy");
        return path;
    }();
    return directory;
}

void check_target(const KilnarConfig& config, const std::filesystem::path& target) {
    const RunRequest request;
    auto settings = effective_config_for_path(config, request, target);
    if (!settings) {
        if (settings.error().message().empty()) fail("effective settings", "error without a message");
        return;
    }
    auto options = resolve_lint_options(*settings, request, RunChoices{}, config.shellcheck.exclude);
    if (!options) {
        if (options.error().message().empty()) fail("lint options", "error without a message");
        return;
    }
    std::vector<Finding> findings = {Finding::at_line("DF001", Severity::Warning, 3, "from", "gribe"),
                                     Finding::at_line("DF014", Severity::Warning, 3, "latest", "gribe"),
                                     Finding::at_line("DF005", Severity::Error, 7, "pin", "gribe")};
    post_process_findings(kDockerfile, findings, *options);
    if (std::string problem = testing::check_finding_locations(kDockerfile, findings); !problem.empty()) {
        fail("finding", problem);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& directory = workspace();
    const std::filesystem::path file = directory / "kilnar.toml";
    fuzzing::write_file(file, std::string_view(reinterpret_cast<const char*>(data), size));

    auto config = load_config(file, CurrentDir(directory));
    if (!config) {
        if (config.error().message().empty()) fail("load", "error without a message");
        return 0;
    }
    check_target(*config, directory / "Dockerfile");
    check_target(*config, directory / "legacy" / "Dockerfile");
    return 0;
}
