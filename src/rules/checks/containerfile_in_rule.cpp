// Containerfile.in check: Podman runs such a file through CPP before it
// builds, so what this linter reads is not what gets built.
#include <filesystem>

#include "rules/catalogue.hpp"
#include "rules/checks.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf075 = catalogue_row("DF075");

constexpr std::string_view kMessage =
    "Containerfile.in is preprocessed by Podman with CPP; lint the generated Containerfile too";
constexpr std::string_view kGribe =
    "CPP gets the last word here. Make sure the file Podman actually builds gets gribed too.";

// The note stands at the file's first character.
constexpr Span kFileStart{.start_line = 1, .start_column = 1, .end_line = 1, .end_column = 1};

}  // namespace

// DF075: a file named exactly Containerfile.in, linted for Podman.
std::vector<Finding> check_containerfile_in(std::string_view name, WorkflowEngine engine) {
    if (engine != WorkflowEngine::Podman || std::filesystem::path(name).filename() != "Containerfile.in") return {};
    return {kDf075.finding(kFileStart, kMessage, kGribe)};
}

}  // namespace kilnar
