#pragma once
// Child processes started from an argument vector (never through a shell),
// with piped standard input, output and error.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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
    // The child, with everything it started, is killed when it runs longer;
    // none: no limit.
    std::optional<std::chrono::milliseconds> time_limit;
    // The child is killed when its standard output and error together grow
    // past this many bytes.
    std::size_t output_limit = std::numeric_limits<std::size_t>::max();
};

// Why a child was killed before it ended by itself.
enum class ProcessLimit { None, Time, Output };

struct ProcessResult {
    int exit_code = 0;                            // meaningful when `signal` is 0
    int signal = 0;                               // the signal that ended the child, else 0
    ProcessLimit limit_hit = ProcessLimit::None;  // set: the child was killed, its output cut short
    std::string output;                           // standard output
    std::string errors;                           // standard error
};

// Where run_process finds a bare program name: the first absolute PATH
// directory (no PATH: /bin:/usr/bin) holding an executable regular file of
// that name; relative entries, the empty one included, are passed over, as
// the current directory may be the linted repository. Nothing when none does.
std::optional<std::filesystem::path> find_program(std::string_view name);

// Runs the child to its end, or to a limit of the request, writing its input
// while reading both outputs (poll), so no input or output size can block
// it. The child runs in its own process group, tracked for a teardown
// (support/teardown.hpp). SIGPIPE is ignored for the whole process from the
// first call on; calls from several threads at once are safe. Fails when it
// cannot be started (the error's message is the operating system's text;
// `start_error`, when given, receives its code so that callers can tell a
// missing program apart) or when the pipes fail.
Result<ProcessResult> run_process(const ProcessRequest& request, std::error_code* start_error = nullptr);

}  // namespace kilnar
