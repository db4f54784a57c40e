#pragma once
// The run-level choices read on both sides of the rules: the report format,
// the ShellCheck mode and the container engine. Kept apart from LintOptions
// so that discovery, reports and the ShellCheck bridge need only these.
#include <array>
#include <string_view>

namespace kilnar {

enum class OutputFormat { Terminal, Json, Github, Compact, Sarif, Gitlab, Junit, Checkstyle };

// Each format's name, at its enumerator's position: the one list that the
// command line and kilnar.toml take.
inline constexpr std::array<std::string_view, 8> kOutputFormatNames{"terminal", "json",   "github", "compact",
                                                                    "sarif",    "gitlab", "junit",  "checkstyle"};

// The format's name on the command line and in configuration.
inline std::string_view output_format_name(OutputFormat format) {
    return kOutputFormatNames.at(static_cast<std::size_t>(format));
}

enum class ShellcheckMode { Off, Auto, Required };
enum class WorkflowEngine { Docker, Podman };

}  // namespace kilnar
