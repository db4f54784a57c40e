#pragma once
// The run-level choices read on both sides of the rules: the report format,
// the ShellCheck mode and the container engine. Kept apart from LintOptions
// so that discovery, reports and the ShellCheck bridge need only these.

namespace kilnar {

enum class OutputFormat { Terminal, Json, Github, Compact, Sarif };
enum class ShellcheckMode { Off, Auto, Required };
enum class WorkflowEngine { Docker, Podman };

}  // namespace kilnar
