#include "main/console.hpp"

#include <cstdio>
#include <string>

#include "output/style.hpp"

namespace kilnar {

namespace {

std::string marked(const std::string& marker, std::string_view text) {
    std::string line = marker;
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

}  // namespace

void write_stdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Standard output goes first, so that the two streams keep their order on a
// shared terminal.
void write_stderr(std::string_view text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void print_error_line(std::string_view text) { write_stderr(marked(error_marker(), text)); }

void print_warning_line(std::string_view text) { write_stderr(marked(warning_marker(), text)); }

void print_success_line(std::string_view text) { write_stdout(marked(success_marker(), text)); }

void flush_streams() {
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace kilnar
