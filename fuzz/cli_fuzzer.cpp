// The command line: splits its input at NUL bytes into arguments after the
// program name and parses them. Asserts that parsing ends either in a command
// line to run or in a text to print with status 0 (help, version, on standard
// output) or 2 (a usage error, on standard error), and that the `--color`
// value read before the parse is the one the parse reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/cli.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args{"kilnar"};
    for (std::size_t start = 0; start <= input.size() && args.size() <= 64;) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        args.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    const auto parsed = kilnar::parse_cli(args);
    const kilnar::ColorChoice early = kilnar::cli_color_choice(args);
    if (const auto* cli = std::get_if<kilnar::Cli>(&parsed); cli != nullptr && cli->color != early) {
        kilnar::fuzzing::fail("color", "the early --color value differs from the parsed one");
    }
    if (const auto* exit = std::get_if<kilnar::ParseExit>(&parsed)) {
        const bool usage_error = exit->status == 2 && exit->to_stderr;
        const bool shown = exit->status == 0 && !exit->to_stderr;
        if (!usage_error && !shown) kilnar::fuzzing::fail("exit", exit->text);
        if (exit->text.empty()) kilnar::fuzzing::fail("exit", "nothing to print");
    }
    return 0;
}
