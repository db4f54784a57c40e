#include "main/console.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kilnar {

namespace {

// Placeholder colour decision until the report module's is wired in.
bool color_enabled() {
    static const bool enabled = [] {
        const char* force = std::getenv("CLICOLOR_FORCE");
        if (force != nullptr && std::string_view(force) != "0") return true;
        if (const char* no_color = std::getenv("NO_COLOR"); no_color != nullptr && *no_color != '\0') return false;
        if (const char* clicolor = std::getenv("CLICOLOR"); clicolor != nullptr && std::string_view(clicolor) == "0") {
            return false;
        }
        return isatty(STDOUT_FILENO) != 0;
    }();
    return enabled;
}

std::string marked(std::string_view codes, std::string_view marker, std::string_view text) {
    std::string line;
    if (color_enabled()) {
        line += "\x1b[";
        line += codes;
        line += 'm';
        line += marker;
        line += "\x1b[0m";
    } else {
        line += marker;
    }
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

void print_error_line(std::string_view text) { write_stderr(marked("1;31", "x", text)); }

void print_warning_line(std::string_view text) { write_stderr(marked("33", "!", text)); }

void print_success_line(std::string_view text) { write_stdout(marked("1;32", "✓", text)); }

void flush_streams() {
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace kilnar
