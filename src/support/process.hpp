#pragma once
// Child processes started from an argument vector (never through a shell),
// with piped standard input, output and error.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

struct ProcessRequest {
    // argv[0] is the program: a bare name is searched on PATH.
    std::vector<std::string> argv;
    // Written in full to the child's standard input, which is then closed.
    std::string input;
    // The child's working directory; the parent's when unset.
    std::optional<std::filesystem::path> working_dir;
    // Environment changes over the parent's environment, in order: a value
    // sets the variable, no value removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

struct ProcessResult {
    int exit_code = 0;    // meaningful when `signal` is 0
    int signal = 0;       // the signal that ended the child, else 0
    std::string output;   // standard output
    std::string errors;   // standard error
};

// Runs the child to its end, writing its input while reading both outputs
// (poll), so no input or output size can block it. SIGPIPE is ignored for the
// whole process from the first call on; calls from several threads at once
// are safe. Fails when it cannot be started (the error's message is the
// operating system's text; `start_error`, when given, receives its code so
// that callers can tell a missing program apart) or when the pipes fail.
Result<ProcessResult> run_process(const ProcessRequest& request, std::error_code* start_error = nullptr);

}  // namespace kilnar
