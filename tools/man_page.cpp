// Prints kilnar(1) from the command definition; the build installs its output.
#include <cstdio>
#include <string>

#include "cli/cli.hpp"

int main() {
    const std::string page = kilnar::man_page(kilnar::cli_command());
    const bool written = std::fwrite(page.data(), 1, page.size(), stdout) == page.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
