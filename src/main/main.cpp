/*
 * Program entry: copies argv into strings and returns run_program's status.
 */
#include <string>
#include <vector>

#include "cli/program.hpp"

int main(int argc, char** argv) { return kilnar::run_program(std::vector<std::string>(argv, argv + argc)); }
