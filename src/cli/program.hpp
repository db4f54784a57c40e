#pragma once
// The whole program for an argument vector (program path first): parses the
// command line, dispatches, runs, prints, and returns the exit status.
#include <span>
#include <string>

namespace kilnar {

int run_program(std::span<const std::string> args);

}  // namespace kilnar
