#pragma once
// The run's own lines on the standard streams: marked error, warning and
// success lines, and plain writes that tolerate a closed pipe.
#include <string_view>

#include "support/error.hpp"

namespace kilnar {

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// "x text" on standard error, the marker red and bold.
void print_error_line(std::string_view text);
// The same for an error, followed by its causes on one line below it:
// "  Caused by: first: second".
void print_error_line(const Error& error);
// "! text" on standard error, the marker yellow.
void print_warning_line(std::string_view text);
// "✓ text" on standard output, the marker green and bold.
void print_success_line(std::string_view text);

// Flushes standard output, then standard error; errors are ignored.
void flush_streams();

}  // namespace kilnar
