#pragma once
// FROM arguments, base-image classification and the per-stage runtime state
// (user, default command, WORKDIR, SHELL, scratch origin) that the user,
// working-directory and shell checks walk. See stage_walk.hpp for the walk.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/analysis/variable_substitution.hpp"

namespace kilnar {

// The image word and optional stage alias of a FROM instruction: views into
// the argument text that was parsed, unchanged (case and quotes kept).
struct FromArguments {
    std::string_view image;
    std::optional<std::string_view> alias;
};

// Splits FROM arguments (callers pass `arguments`) at white space, skips the
// leading words that begin with "--", and takes the next word as the image;
// when the word after it is "as" in any ASCII case and one more word follows,
// that word is the alias. Absent when no image word is left.
std::optional<FromArguments> parse_from_arguments(std::string_view arguments);

// FROM words as the builder reads them before it looks a stage up or a
// check judges a name: the defaults of the global build arguments (those
// before the first FROM) put in place of their references, names without
// one left as written. One per walk: the expanded texts live as long as it.
class FromExpansion {
public:
    explicit FromExpansion(const std::vector<Instruction>& instructions) : instructions_(&instructions) {}

    // parse_from_arguments of `arguments`, image and alias expanded; a word
    // without "$" stays a view of the arguments.
    std::optional<FromArguments> parse(std::string_view arguments);
    std::string_view expand(std::string_view word);

private:
    const std::vector<Instruction>* instructions_;
    std::optional<VariableDefaults> defaults_;  // read at the first word holding "$"
    std::size_t budget_ = 0;
    std::deque<std::string> texts_;
};

// True for "scratch" in any ASCII case (exactly seven characters).
bool is_scratch_image(std::string_view image_word);

// True when the repository name of an image is "busybox" or "alpine" (any
// registry, tag or digest, any ASCII case).
bool is_busybox_image(std::string_view image_word);

// True for a BusyBox image (above) and for an image whose tag names Alpine,
// as the official images' variants do (`node:20-alpine`,
// `python:3.12-alpine3.19`): their tools are BusyBox's.
bool is_alpine_based_image(std::string_view image_word);

// True for a Windows base image, whose RUN instructions cmd or PowerShell
// run: an image of Microsoft's windows repositories (mcr.microsoft.com/windows
// and below it) or one whose reference holds "nanoserver" or "servercore"
// (any ASCII case), as the Windows variants of other images are named.
bool is_windows_image(std::string_view image_word);

// For each instruction, whether its stage is built on a Windows image: the
// FROM word with the global build-argument defaults in place, or an earlier
// stage built on one, named by its alias. False before the first FROM.
std::vector<bool> windows_stage_flags(const std::vector<Instruction>& instructions);

struct StageUser {
    // The USER arguments, trimmed of white space: a view into the USER
    // instruction, so states copy cheaply however long the value is.
    std::string_view name;
    std::uint64_t line = 0;

    friend bool operator==(const StageUser&, const StageUser&) = default;
};

// What a walk knows of one stage's runtime settings.
struct StageRuntimeState {
    std::optional<StageUser> user;     // the USER in effect, none when no USER is
    bool has_default_command = false;  // a CMD or ENTRYPOINT was seen
    bool has_workdir = false;
    // An absolute WORKDIR was seen: a relative one after it resolves against
    // a directory this file names.
    bool has_absolute_workdir = false;
    bool has_shell = false;
    bool from_scratch = false;  // the chain of base images ends at scratch

    friend bool operator==(const StageRuntimeState&, const StageRuntimeState&) = default;
};

// Runtime states by lower-cased alias (ASCII unless constructed with AliasCase::Unicode).
using StageStateMap = StageTable<StageRuntimeState>;

// The starting state of a stage built on `image_word`: scratch (any ASCII
// case) gives `from_scratch` alone; an image naming a recorded alias gives a
// copy of that stage's state; any other image gives the empty state.
StageRuntimeState classify_base_image(std::string_view image_word, const StageStateMap& stages);

// Absolute inside the container: "/...", a variable (taken as absolute) or a
// drive path such as "C:/app" or "C:\app". An empty text is not absolute.
bool is_absolute_container_path(std::string_view path);

// Whether a WORKDIR's path is relative: its arguments with white space and
// quotes peeled twice (so `" 'app' "` is seen as app) are not absolute.
bool is_relative_workdir(const Instruction& workdir);

// Starts the stage that a FROM opens in a walk of runtime states: the state
// classify_base_image gives for its image word (through the aliases the
// walk recorded), or the empty state and no alias for a FROM without image.
void start_runtime_stage(StageWalk<StageRuntimeState>& walk, const Instruction& from, FromExpansion& words);

// Applies USER (user and line), CMD/ENTRYPOINT, WORKDIR and SHELL to `state`;
// other keywords leave it unchanged. A later USER always wins. The user
// refers to `instruction`, which must outlive the state.
void apply_runtime_instruction(StageRuntimeState& state, const Instruction& instruction);

// The ENTRYPOINT and CMD in effect at the end of the file's last stage,
// followed through the alias of an earlier stage it is built on. An
// ENTRYPOINT drops a CMD the stage inherited, as the builder does, but not
// one of its own. Null where there is none.
struct StageCommand {
    const Instruction* entrypoint = nullptr;
    const Instruction* cmd = nullptr;
};
StageCommand final_stage_command(const std::vector<Instruction>& instructions);

// Whether a command only opens a shell (`bash`, `sh -l`) or a language's
// interactive prompt (`node`, `python3`, `irb`, `php -a`, `jshell`, ...):
// the image is a base or toolchain image that a user starts to type in, not
// a service. An init (`tini --`) or an entrypoint script (a name holding
// "entrypoint", which by convention runs its arguments) before the CMD is
// passed by; a shell-form ENTRYPOINT runs alone.
bool opens_interactive_prompt(const StageCommand& command);

// opens_interactive_prompt for the final stage's command; files whose CMD
// and ENTRYPOINT instructions name no shell or prompt at all are answered
// without walking their stages.
bool final_command_opens_prompt(const std::vector<Instruction>& instructions);

// Whether a command starts a long-running server: a command word names one
// (`nginx`, `httpd-foreground`, `gunicorn`, `postgres`, `redis-server`,
// `php-fpm`, a program named `server`), one of a program's first two
// arguments does (`node server.js`, `manage.py runserver`, `minio server`,
// `npx serve`), `flask run`, or `java -jar`. Command words are the first
// word and those after a separator, a shell's `-c`, an init, `exec`, `env`,
// `gosu USER`, an entrypoint script, `python -m`, `bundle exec` or `uv run`.
// A command that sleeps, tails a file or prints usage names none.
bool runs_server(const StageCommand& command);

// The words of a command as runs_server reads them: the ENTRYPOINT's, then
// the CMD's when the ENTRYPOINT is in exec form; quotes delimit words, and
// each ";", "&", "|", "(" and ")" is a word of its own. Views into the
// instructions.
std::vector<std::string_view> command_words(const StageCommand& command);

// The index of the word that names the program a command's words run first,
// past environment words, `exec`, an init and its options, an entrypoint
// script, `gosu USER` and a shell's `-c`; the words' count when none is left.
std::size_t program_word_index(std::span<const std::string_view> words);

// runs_server for the final stage's command (final_stage_command).
bool final_command_runs_server(const std::vector<Instruction>& instructions);

// True when a USER value runs as UID 0: after trimming white space and full
// lower-casing, its user part (before the first ":") is "root" or "0",
// whatever the group. A root group alone ("app:root", "1000:0") is not root.
bool is_root_user(std::string_view value);

}  // namespace kilnar
