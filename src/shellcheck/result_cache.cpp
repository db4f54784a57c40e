#include "shellcheck/result_cache.hpp"

#include <fmt/format.h>

#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/project_files.hpp"
#include "support/sha256.hpp"

namespace kilnar {

namespace {

// What an entry holds: the `--format=json` array of the diagnostics with
// their columns already turned into byte columns. A change of this form
// changes every key, so old entries are never read as new ones.
constexpr std::string_view kAnswerForm = "json, byte columns";

// ShellCheck's configuration files are a few lines; a larger one is still
// told apart by its size and the part read.
constexpr std::size_t kMaxConfigurationBytes = std::size_t{1} << 20;

// Appends `value` so that no two sequences of fields give the same text.
void add_field(std::string& out, std::string_view value) {
    out += std::to_string(value.size());
    out += ':';
    out += value;
}

// A FIFO or device (a link to /proc/self/fd/0) is never waited for, and the
// repository's file is not followed out of the repository.
void add_file(std::string& out, const std::filesystem::path& path,
              const std::filesystem::path& boundary = std::filesystem::path("/")) {
    add_field(out, path.string());
    auto bytes = read_project_file(path, boundary, nullptr, kMaxConfigurationBytes);
    add_field(out, bytes ? *bytes : "unreadable: " + bytes.error().message());
}

std::optional<std::filesystem::path> absolute_directory(std::string_view variable) {
    auto value = environment_variable(variable);
    if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

// The configuration ShellCheck applies to a script on standard input.
std::string configuration_text() {
    std::string text;
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (const auto nearest = error ? std::nullopt : shellcheck_configuration_file(cwd)) {
        add_file(text, *nearest, project_boundary(*nearest));
    }
    add_field(text, "personal");
    const auto home = absolute_directory("HOME");
    const auto config_home = absolute_directory("XDG_CONFIG_HOME");
    if (config_home) add_file(text, *config_home / "shellcheckrc");
    else if (home) add_file(text, *home / ".config" / "shellcheckrc");
    if (home) add_file(text, *home / ".shellcheckrc");
    add_field(text, "options");
    add_field(text, environment_variable("SHELLCHECK_OPTS").value_or("unset"));
    return text;
}

// The program every call starts, as the search of PATH finds it, and the
// version text it gives: asked once per run, since a version manager's shim
// switches releases behind the same file.
std::optional<std::string> answer_identity(const ShellcheckLimits& limits) {
    const auto found = find_program("shellcheck");
    if (!found) return std::nullopt;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::absolute(*found, error);
    if (error) return std::nullopt;
    auto version = shellcheck_version(program, limits);
    if (!version) return std::nullopt;
    std::string identity = "shellcheck answer\n";
    add_field(identity, *version);
    // A wrapper that adds options to the real program is another program.
    add_field(identity, program.string());
    add_field(identity, configuration_text());
    add_field(identity, kAnswerForm);
    return identity;
}

}  // namespace

std::optional<std::filesystem::path> default_cache_directory() {
    if (const auto cache_home = absolute_directory("XDG_CACHE_HOME")) return *cache_home / "kilnar";
    if (const auto home = absolute_directory("HOME")) return *home / ".cache" / "kilnar";
    return std::nullopt;
}

ShellcheckResultCache::ShellcheckResultCache(const FileCache& files, const ShellcheckLimits& limits)
    : files_(files), identity_(std::async(std::launch::async, answer_identity, limits).share()) {}

std::optional<std::string> ShellcheckResultCache::key(std::string_view shell, const std::vector<std::string>& exclude,
                                                      std::string_view script) const {
    const std::optional<std::string>& identity = identity_.get();
    if (!identity) return std::nullopt;
    std::string text = *identity;
    text.reserve(text.size() + script.size() + 64);
    // The whole argument vector of the call that stands for the answer.
    const std::vector<std::string> arguments = shellcheck_arguments(shell, exclude);
    add_field(text, std::to_string(arguments.size()));
    for (const std::string& argument : arguments) add_field(text, argument);
    add_field(text, script);
    return sha256_hex(text);
}

std::optional<std::vector<Diagnostic>> ShellcheckResultCache::find(const std::string& key) const {
    auto value = files_.read(key);
    if (!value) return std::nullopt;
    auto diagnostics = parse_shellcheck_json(*value);
    if (!diagnostics) return std::nullopt;
    return std::move(*diagnostics);
}

void ShellcheckResultCache::store(const std::string& key, const std::vector<Diagnostic>& diagnostics) const {
    files_.write(key, shellcheck_json_text(diagnostics));
}

}  // namespace kilnar
