#include "run/console.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "output/style.hpp"
#include "support/files.hpp"
#include "support/stream_capture.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

std::string marked(const std::string& marker, std::string_view text) {
    std::string line = marker;
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

// Each text of `error` shown with its controls, line feeds included, made
// visible: a line it starts is always the report's own.
Error visible_error(const Error& error) {
    std::vector<std::string> causes;
    causes.reserve(error.causes().size());
    for (const std::string& cause : error.causes()) causes.push_back(visible_controls(cause, LineFeeds::Visible));
    return Error(visible_controls(error.message(), LineFeeds::Visible), std::move(causes));
}

}  // namespace

void write_stdout(std::string_view text) { write_stream(stdout, text); }

void write_stderr(std::string_view text) { write_stream(stderr, text); }

// Error and warning lines quote file names, build-definition values and
// patterns: their control characters, line feeds included, are made
// visible, so that a text cannot break into forged lines (a line of a CI log
// starting "::" is a workflow command).
void print_error_line(std::string_view text) {
    write_stderr(marked(error_marker(), visible_controls(text, LineFeeds::Visible)));
}

void print_error_line(const Error& error) {
    const Error shown = visible_error(error);
    std::string lines = marked(error_marker(), shown.message());
    if (!shown.causes().empty()) lines += "  Caused by: " + join(shown.causes(), ": ") + "\n";
    write_stderr(lines);
}

void print_warning_line(std::string_view text) {
    write_stderr(marked(warning_marker(), visible_controls(text, LineFeeds::Visible)));
}

void print_success_line(std::string_view text) { write_stdout(marked(success_marker(), text)); }

void flush_streams() {
    // Captured output is flushed by the thread that replays it.
    if (is_capturing_streams()) return;
    flush_standard_output();
    std::fflush(stderr);
}

void hold_closed_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int stand_in = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (stand_in >= 0 && stand_in != fd) {
            ::dup2(stand_in, fd);
            ::close(stand_in);
        }
    }
}

int finish_output(const Result<int>& status) {
    flush_standard_output();
    if (const int failure = standard_output_error(); failure != 0) {
        if (failure != EPIPE)
            write_stderr(format_error_report(Error("Failed to write the report", {os_error_text(failure)})));
        std::fflush(stderr);
        return 1;
    }
    if (!status) {
        write_stderr(format_error_report(visible_error(status.error())));
        std::fflush(stderr);
        return 1;
    }
    return *status;
}

}  // namespace kilnar
