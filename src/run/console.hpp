#pragma once
// The run's own lines on the standard streams: marked error, warning and
// success lines, plain writes, and the end of the program when standard
// output failed.
#include <string_view>

#include "support/error.hpp"

namespace kilnar {

// Writes to standard output are checked (support/stream_capture.hpp); those
// to standard error are not, having nowhere to report a failure.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// "x text" on standard error, the marker red and bold; control characters of
// the text, line feeds included, are made visible (output/style.hpp).
void print_error_line(std::string_view text);
// The same for an error, followed by its causes on one line below it:
// "  Caused by: first: second".
void print_error_line(const Error& error);
// "! text" on standard error, the marker yellow; control characters of the
// text, line feeds included, are made visible.
void print_warning_line(std::string_view text);
// "✓ text" on standard output, the marker green and bold.
void print_success_line(std::string_view text);

// Flushes standard output, then standard error.
void flush_streams();

// Gives a closed standard descriptor (0, 1 or 2) a stand-in, /dev/null
// opened the other way round: no file the run opens can take its number,
// and reading or writing it still fails as on a closed descriptor.
void hold_closed_standard_descriptors();

// The exit status after the program's last write: when a write to standard
// output failed, 1, after the top-level error report of "Failed to write
// the report" with the system's reason, or quietly when the reader went
// away (a broken pipe); otherwise `status`, an error being reported as
// usual, with the control characters of its texts made visible.
int finish_output(const Result<int>& status);

}  // namespace kilnar
