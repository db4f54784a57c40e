#include "cli/program.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "cli/cli.hpp"
#include "cli/rule_list.hpp"
#include "cli/subcommands.hpp"
#include "output/style.hpp"
#include "run/console.hpp"
#include "run/lint_run.hpp"
#include "support/allocator.hpp"
#include "support/teardown.hpp"

namespace kilnar {

int run_program(std::span<const std::string> args) {
    keep_freed_memory();
    hold_closed_standard_descriptors();
    // A closed output pipe ends writing, not the process.
    signal(SIGPIPE, SIG_IGN);
    end_run_on_termination_signals();
    // Output to a file or pipe is flushed where the run waits anyway (after
    // each report, or each run of reports ready together): a larger buffer
    // only spares writes. A terminal keeps its line buffering. The buffer is
    // given: without one the C library takes the size it prefers, 4 KiB for
    // a pipe or /dev/null, whatever size is asked for.
    static char output_buffer[std::size_t{1} << 16];
    if (::isatty(STDOUT_FILENO) == 0)
        static_cast<void>(std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer));
    // Help and usage errors follow the colour decision of the reports, which
    // `--color` takes part in: it is read first.
    choose_color(cli_color_choice(args));
    auto parsed = parse_cli(args, color_enabled());
    if (auto* exit = std::get_if<ParseExit>(&parsed)) {
        if (exit->to_stderr) write_stderr(exit->text);
        else write_stdout(exit->text);
        return finish_output(exit->status);
    }
    const Cli& cli = std::get<Cli>(parsed);
    Result<int> status = 0;
    if (cli.command) {
        status = run_subcommand(cli);
    } else if (cli.list_rules) {
        // Only the command line's format chooses JSON here; no configuration is read.
        write_stdout(cli.format == OutputFormat::Json ? format_rule_json() : format_rule_table(color_enabled()));
    } else {
        status = lint_run(cli);
    }
    return finish_output(status);
}

}  // namespace kilnar
