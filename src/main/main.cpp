#include <string>
#include <vector>

#include "main/lint_run.hpp"

int main(int argc, char** argv) { return kilnar::run_program(std::vector<std::string>(argv, argv + argc)); }
