#pragma once
// The subcommands: `completion`, `init`, `messages init|show|dump|validate`, `rule` and `server`.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.hpp"
#include "messages/message_overrides.hpp"
#include "support/error.hpp"

namespace kilnar {

// Runs `cli.command`, which must be set. Returns the exit status, or an
// error for the top-level report.
Result<int> run_subcommand(const Cli& cli);

// The fully commented kilnar.toml that `init` writes.
std::string starter_config_text();

}  // namespace kilnar
