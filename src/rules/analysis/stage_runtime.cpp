/*
 * Works out per-stage facts from a list of container build instructions: which stages run Windows
 * images, what user, workdir, shell and default command a stage carries, and which CMD and
 * ENTRYPOINT the final stage ends with. FROM arguments go through FromExpansion, which substitutes
 * global ARG defaults into the image and alias words and keeps the expanded text alive so that
 * returned views stay valid. StageWalk holds the current stage's state; a later FROM that names an
 * earlier stage's alias starts from that stage's state instead of classifying the image word. The
 * final command's words then feed two word-level tests: whether it only opens an interactive shell
 * or prompt, and whether it starts a server.
 */
#include "rules/analysis/stage_runtime.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rules/analysis/variable_substitution.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

// Reads only as far as the alias: every check asks for it at every FROM, and
// the words after it do not matter.
std::optional<FromArguments> parse_from_arguments(std::string_view arguments) {
    WhiteSpaceWords words(arguments);
    std::optional<std::string_view> image = words.next();
    while (image && image->starts_with("--")) image = words.next();
    // Empty arguments, or flags alone, give no image, and callers then treat the FROM as unparsed.
    // Example: `--platform=linux/amd64 img AS build` gives image `img` and alias `build`.
    if (!image) return std::nullopt;
    FromArguments from{*image, std::nullopt};
    const std::optional<std::string_view> as = words.next();
    // The keyword is matched case-insensitively, and the alias is whatever word follows it, or
    // none.
    if (as && ascii_iequals(*as, "as")) from.alias = words.next();
    return from;
}

std::string_view FromExpansion::expand(std::string_view word) {
    // A word without `$` returns before any setup, so a file whose FROM lines use no variables
    // never computes the ARG defaults.
    if (word.find('$') == std::string_view::npos) return word;
    if (!defaults_) {
        defaults_ = global_arg_defaults(*instructions_);
        // The end offset of the last instruction's span stands for the text size, so the budget
        // grows with the file: a 1000-byte file adds 8000 to the base budget.
        const std::size_t size = instructions_->empty() ? 0 : instructions_->back().span.end_offset;
        budget_ = substitution_budget({}) + 8 * size;
    }
    if (defaults_->empty()) return word;
    // Unknown names stay as written; a failed substitution, or one that changes nothing, hands
    // back the original view.
    std::optional<std::string> expanded = substitute_variables(word, *defaults_, budget_, UnknownNames::Keep);
    if (!expanded || *expanded == word) return word;
    // The expanded string is owned by this FromExpansion, so the returned view must not be used
    // after it is destroyed.
    return texts_.emplace_back(std::move(*expanded));
}

std::optional<FromArguments> FromExpansion::parse(std::string_view arguments) {
    // Parsing happens before expansion, so a variable can change only the image and alias words,
    // never supply the `AS` keyword or extra words.
    std::optional<FromArguments> from = parse_from_arguments(arguments);
    if (!from) return from;
    from->image = expand(from->image);
    if (from->alias) from->alias = expand(*from->alias);
    return from;
}

bool is_scratch_image(std::string_view image_word) { return ascii_iequals(image_word, "scratch"); }

namespace {

// The repository and tag of a lower-cased image word (without its digest).
std::pair<std::string_view, std::string_view> repository_and_tag(std::string_view image) {
    // Everything from `@` on is the digest and is dropped. A colon is the tag separator only after
    // the last slash, so a registry port is not taken for a tag: `host:5000/app` has no tag, while
    // `host:5000/app:1.2` gives repository `host:5000/app` and tag `1.2`.
    std::string_view repository = image.substr(0, image.find('@'));
    std::string_view tag;
    const std::size_t colon = repository.rfind(':');
    const std::size_t slash = repository.rfind('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon > slash)) {
        tag = repository.substr(colon + 1);
        repository = repository.substr(0, colon);
    }
    return {repository, tag};
}

}  // namespace

bool is_busybox_image(std::string_view image_word) {
    const std::string lower = ascii_lower(image_word);
    const std::string_view repository = repository_and_tag(lower).first;
    // With no slash, rfind yields npos and npos + 1 wraps to 0, so the whole repository is the
    // name; `library/alpine:3` gives `alpine`.
    const std::string_view name = repository.substr(repository.rfind('/') + 1);
    return name == "busybox" || name == "alpine";
}

bool is_alpine_based_image(std::string_view image_word) {
    const std::string lower = ascii_lower(image_word);
    // Tags that mention alpine also count, such as `node:20-alpine`.
    return is_busybox_image(lower) || contains(repository_and_tag(lower).second, "alpine");
}

bool is_windows_image(std::string_view image_word) {
    const std::string lower = ascii_lower(image_word);
    constexpr std::string_view kWindowsRepository = "mcr.microsoft.com/windows";
    if (lower.starts_with(kWindowsRepository)) {
        const std::string_view rest = std::string_view(lower).substr(kWindowsRepository.size());
        // The prefix matches only when followed by the end, a path, a tag or a digest, so a longer
        // repository name that merely starts with the same letters does not match here.
        if (rest.empty() || rest.front() == '/' || rest.front() == ':' || rest.front() == '@') return true;
    }
    // Otherwise a mention of either name anywhere in the word counts, tag and registry included.
    return contains(lower, "nanoserver") || contains(lower, "servercore");
}

// Returns one flag per instruction, in order: each instruction gets the flag of the stage it
// belongs to, and a FROM gets the flag of the stage it starts. An unparsed FROM tests the empty
// word, which is not Windows.
std::vector<bool> windows_stage_flags(const std::vector<Instruction>& instructions) {
    FromExpansion words(instructions);
    StageWalk<bool> walk;
    std::vector<bool> flags;
    flags.reserve(instructions.size());
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            const auto from = words.parse(instruction.arguments);
            const std::string_view image = from ? from->image : std::string_view();
            // A FROM naming an earlier stage inherits that stage's flag instead of testing the
            // word, so `FROM base` after a Windows stage aliased `base` stays Windows.
            const bool* earlier = walk.stage_named(image);
            walk.start_stage(earlier ? *earlier : is_windows_image(image),
                             from ? from->alias : std::optional<std::string_view>());
        }
        flags.push_back(walk.state());
    }
    return flags;
}

StageRuntimeState classify_base_image(std::string_view image_word, const StageStateMap& stages) {
    StageRuntimeState state;
    // `scratch` is tested before stage names, so it wins over an earlier stage aliased `scratch`;
    // any image word that is neither starts from default state.
    if (is_scratch_image(image_word)) {
        state.from_scratch = true;
    } else if (const StageRuntimeState* earlier = stages.find(image_word)) {
        state = *earlier;
    }
    return state;
}

void start_runtime_stage(StageWalk<StageRuntimeState>& walk, const Instruction& from, FromExpansion& words) {
    if (const auto arguments = words.parse(from.arguments)) {
        walk.start_stage(classify_base_image(arguments->image, walk.table()), arguments->alias);
    } else {
        walk.start_stage(StageRuntimeState{}, std::nullopt);
    }
}

bool is_absolute_container_path(std::string_view path) {
    if (path.empty()) return false;
    // A leading `$` is treated as absolute; drive-letter paths such as `C:\app` or `C:/app` count
    // as absolute too.
    if (path.front() == '$' || path.front() == '/') return true;
    return path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

bool is_relative_workdir(const Instruction& workdir) {
    std::string_view path = workdir.arguments;
    // White space and quotes are trimmed twice, so a quoted path with spaces inside the quotes
    // still reaches the absolute-path test.
    for (int round = 0; round < 2; ++round) path = trim_quotes(trim_white_space(path));
    return !is_absolute_container_path(path);
}

void apply_runtime_instruction(StageRuntimeState& state, const Instruction& instruction) {
    const std::string_view keyword = instruction.keyword;
    if (keyword == "USER") {
        // A later USER replaces an earlier one; the line is kept with the value.
        state.user = StageUser{trim_white_space(instruction.arguments), instruction.line};
    } else if (keyword == "CMD" || keyword == "ENTRYPOINT") {
        state.has_default_command = true;
    } else if (keyword == "WORKDIR") {
        state.has_workdir = true;
        // Absoluteness is sticky: once any WORKDIR of the stage is absolute, a later relative one
        // does not clear it.
        state.has_absolute_workdir = state.has_absolute_workdir || !is_relative_workdir(instruction);
    } else if (keyword == "SHELL") {
        state.has_shell = true;
    }
}

// Each stage tracks pointers to its effective CMD and ENTRYPOINT. A FROM of an earlier stage
// inherits its command but marks the CMD as not set in this stage; a CMD keeps the entrypoint; an
// ENTRYPOINT drops an inherited CMD but keeps one set earlier in the same stage.
StageCommand final_stage_command(const std::vector<Instruction>& instructions) {
    struct State {
        StageCommand command;
        bool own_cmd = false;  // the CMD was set in this stage
    };
    StageWalk<State> walk;  // stage names are ASCII: no Unicode lower-casing per FROM
    FromExpansion words(instructions);
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            const auto from = words.parse(instruction.arguments);
            const State* earlier = from ? walk.stage_named(from->image) : nullptr;
            walk.start_stage(earlier ? State{earlier->command, false} : State{}, from ? from->alias : std::nullopt);
        } else if (instruction.keyword == "CMD") {
            walk.state() = State{{walk.state().command.entrypoint, &instruction}, true};
        } else if (instruction.keyword == "ENTRYPOINT") {
            State& state = walk.state();
            state.command.entrypoint = &instruction;
            if (!state.own_cmd) state.command.cmd = nullptr;
        }
        // Recording after every instruction keeps the state that stage_named returns in step with
        // each stage's last CMD or ENTRYPOINT.
        walk.record();
    }
    // The pointers refer into `instructions`, which must outlive the result; with no CMD or
    // ENTRYPOINT both are null.
    return walk.state().command;
}

namespace {

// The words a CMD or ENTRYPOINT runs: the JSON strings, or the words of the
// shell form; none for a shell form that holds more than one command (or a
// redirection or substitution), which is never a bare prompt.
bool append_command_words(const Instruction& instruction, std::vector<std::string_view>& words) {
    if (instruction.exec_form.is_json()) {
        words.insert(words.end(), instruction.exec_form.json.begin(), instruction.exec_form.json.end());
        return true;
    }
    // Any of these bytes gives up on the whole shell form, so `bash; echo done` returns false and
    // the caller reports no prompt.
    if (instruction.arguments.find_first_of(";&|<>`$()") != std::string_view::npos) return false;
    // The shell form uses the instruction's already split words.
    for (std::size_t i = 0; i < instruction.words.size(); ++i) words.push_back(instruction.words[i].value);
    return true;
}

bool is_init_program(std::string_view name) {
    return name == "tini" || name == "tini-static" || name == "dumb-init" || name == "catatonit";
}

bool is_shell_program(std::string_view name) {
    static constexpr std::string_view kShells[] = {"sh",   "bash", "ash",  "dash", "zsh",  "ksh",
                                                   "mksh", "fish", "tcsh", "csh",  "pwsh", "powershell"};
    return std::find(std::begin(kShells), std::end(kShells), name) != std::end(kShells);
}

// Interpreters and consoles that open a prompt when started without a
// program: "python" with any version digits ("python3.12").
bool is_prompt_program(std::string_view name) {
    static constexpr std::string_view kPrompts[] = {
        "node",  "nodejs",   "pypy", "pypy3",   "ipython", "ipython3", "irb",   "jshell", "ghci",  "iex",
        "erl",   "julia",    "R",    "lua",     "luajit",  "tclsh",    "guile", "racket", "ocaml", "swift",
        "scala", "groovysh", "clj",  "clojure", "sbcl",    "deno",     "bun",   "php"};
    // `python`, `python3` and `python3.12` match; `pythonw` does not, since `w` is neither a digit
    // nor a dot.
    if (name.starts_with("python")) {
        const std::string_view version = name.substr(6);
        return std::all_of(version.begin(), version.end(), [](char c) { return is_ascii_digit(c) || c == '.'; });
    }
    return std::find(std::begin(kPrompts), std::end(kPrompts), name) != std::end(kPrompts);
}

// Arguments that only ask for an interactive or login session.
bool is_session_argument(std::string_view word) {
    static constexpr std::string_view kSession[] = {"-i", "-l", "-il",     "-li", "--login", "--interactive",
                                                    "-a", "-q", "--quiet", "repl"};
    return std::find(std::begin(kSession), std::end(kSession), word) != std::end(kSession);
}

}  // namespace

bool opens_interactive_prompt(const StageCommand& command) {
    std::vector<std::string_view> words;
    if (command.entrypoint) {
        // An exec-form ENTRYPOINT is followed by the CMD's words as its arguments, as a container
        // runs them.
        if (!append_command_words(*command.entrypoint, words)) return false;
        if (!command.entrypoint->exec_form.is_json()) {
            // A shell-form ENTRYPOINT runs through `sh -c` and ignores the CMD.
        } else if (command.cmd && !append_command_words(*command.cmd, words)) {
            return false;
        }
    } else if (command.cmd && !append_command_words(*command.cmd, words)) {
        return false;
    }
    // `first` moves past wrappers to the program word. Example: `["tini", "--", "bash"]` skips
    // `tini`, then `--` as an option, leaving `bash`.
    std::size_t first = 0;
    // An init runs what follows its options and "--".
    if (first < words.size() && is_init_program(last_path_component(words[first]))) {
        ++first;
        while (first < words.size() && words[first].starts_with('-')) ++first;
    }
    // An entrypoint script runs its arguments.
    if (first + 1 < words.size() && contains(last_path_component(words[first]), "entrypoint")) ++first;
    if (first >= words.size()) return false;
    const std::string_view program = last_path_component(words[first]);
    const std::span<const std::string_view> arguments(words.begin() + first + 1, words.end());
    // Every remaining word must be a session argument: `bash -l` counts, while `bash script.sh` or
    // `python app.py` does not.
    if (!std::all_of(arguments.begin(), arguments.end(), is_session_argument)) return false;
    // `php` alone reads a script from its input; `php -a` is the prompt.
    if (program == "php") return std::find(arguments.begin(), arguments.end(), "-a") != arguments.end();
    return is_shell_program(program) || is_prompt_program(program);
}

bool final_command_opens_prompt(const std::vector<Instruction>& instructions) {
    // Most files run a program: unless some CMD or ENTRYPOINT names a shell
    // or a prompt at all, the stages need not be walked.
    const auto names_prompt = [](const Instruction& instruction) {
        const auto is_prompt = [](std::string_view word) {
            const std::string_view program = last_path_component(word);
            return is_shell_program(program) || is_prompt_program(program);
        };
        if (instruction.exec_form.is_json()) {
            return std::any_of(instruction.exec_form.json.begin(), instruction.exec_form.json.end(), is_prompt);
        }
        for (std::size_t i = 0; i < instruction.words.size(); ++i) {
            if (is_prompt(instruction.words[i].value)) return true;
        }
        return false;
    };
    // One plain pass: building the keyword index costs more than it saves here.
    const bool named = std::any_of(instructions.begin(), instructions.end(), [&](const Instruction& instruction) {
        return (instruction.keyword == "CMD" || instruction.keyword == "ENTRYPOINT") && names_prompt(instruction);
    });
    return named && opens_interactive_prompt(final_stage_command(instructions));
}

namespace {

// The words of a command's text for the server test: quotes delimit like
// white space, and each ";", "&", "|", "(" or ")" is a word of its own.
void append_server_test_words(std::string_view text, std::vector<std::string_view>& words) {
    // Quote characters act as blanks and each separator is a word of its own. Example: `sh -c
    // "nginx -g 'daemon off;'"` gives sh, -c, nginx, -g, daemon, off, `;`.
    static constexpr std::string_view kBlanks = " \t\r\n'\"`";
    static constexpr std::string_view kSeparators = ";&|()";
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (kBlanks.find(text[pos]) != std::string_view::npos) {
            ++pos;
        } else if (kSeparators.find(text[pos]) != std::string_view::npos) {
            words.push_back(text.substr(pos, 1));
            ++pos;
        } else {
            // Without a later delimiter, npos is clamped to the text size and the word runs to the
            // end.
            const std::size_t end = std::min(text.find_first_of("; &|()\t\r\n'\"`", pos), text.size());
            words.push_back(text.substr(pos, end - pos));
            pos = end;
        }
    }
}

void append_server_test_words(const Instruction& instruction, std::vector<std::string_view>& words) {
    if (instruction.exec_form.is_json()) {
        // Each JSON string is split the same way, so `["sh", "-c", "a && b"]` gives sh, -c, a,
        // `&`, `&`, b.
        for (const std::string_view argument : instruction.exec_form.json) append_server_test_words(argument, words);
    } else {
        append_server_test_words(instruction.arguments, words);
    }
}

bool is_command_separator(std::string_view word) {
    return word.size() == 1 && std::string_view(";&|()").find(word[0]) != std::string_view::npos;
}

bool is_server_program(std::string_view name) {
    static constexpr std::string_view kServers[] = {"nginx",
                                                    "openresty",
                                                    "httpd",
                                                    "httpd-foreground",
                                                    "apache2",
                                                    "apache2-foreground",
                                                    "apachectl",
                                                    "lighttpd",
                                                    "caddy",
                                                    "haproxy",
                                                    "traefik",
                                                    "envoy",
                                                    "varnishd",
                                                    "squid",
                                                    "gunicorn",
                                                    "uvicorn",
                                                    "hypercorn",
                                                    "daphne",
                                                    "uwsgi",
                                                    "granian",
                                                    "waitress-serve",
                                                    "puma",
                                                    "unicorn",
                                                    "rackup",
                                                    "passenger",
                                                    "frankenphp",
                                                    "catalina.sh",
                                                    "mysqld",
                                                    "mysqld_safe",
                                                    "mariadbd",
                                                    "mongod",
                                                    "mongos",
                                                    "postgres",
                                                    "memcached",
                                                    "sshd",
                                                    "vsftpd",
                                                    "named",
                                                    "dnsmasq",
                                                    "coredns",
                                                    "prometheus",
                                                    "influxd",
                                                    "etcd",
                                                    "elasticsearch",
                                                    "kibana",
                                                    "supervisord",
                                                    "radiusd",
                                                    "znc",
                                                    "pomerium",
                                                    "perkeepd",
                                                    "oauth2_proxy",
                                                    "oauth2-proxy"};
    // Prefixes cover versioned names such as `php-fpm8.2`.
    if (name.starts_with("php-fpm") || name.starts_with("distccd")) return true;
    return std::find(std::begin(kServers), std::end(kServers), name) != std::end(kServers);
}

// A program or script named as a server: `server`, `serve`, `runserver`,
// `redis-server`, `zkServer.sh`, `server.js`.
bool is_server_name(std::string_view word) {
    const std::string_view component = last_path_component(word);
    // The stem ends at the first dot: `server.js` gives `server`, and `zkServer.sh` gives
    // `zkServer`, which ends with `Server`; the size test keeps a bare `Server` out.
    const std::string_view stem = component.substr(0, component.find('.'));
    return stem == "server" || stem == "serve" || stem == "runserver" || stem.ends_with("-server") ||
           stem.ends_with("_server") || (stem.size() > 6 && stem.ends_with("Server"));
}

// A Python module that serves: `http.server`, `uvicorn`, `app.server`.
bool is_server_module(std::string_view module) {
    if (module == "http.server") return true;
    const std::size_t dot = module.rfind('.');
    // The first component is tested as a program (`uvicorn.main`) and the last as a server name
    // (`app.server`).
    return is_server_program(module.substr(0, module.find('.'))) ||
           is_server_name(dot == std::string_view::npos ? module : module.substr(dot + 1));
}

bool is_python_program(std::string_view name) {
    if (!name.starts_with("python")) return false;
    const std::string_view version = name.substr(6);
    return std::all_of(version.begin(), version.end(), [](char c) { return is_ascii_digit(c) || c == '.'; });
}

// Programs that run the command their words after options name.
bool passes_to_command(std::string_view program) {
    static constexpr std::string_view kPassers[] = {"exec", "nohup",       "env",       "time",     "npx",
                                                    "tini", "tini-static", "dumb-init", "catatonit"};
    return std::find(std::begin(kPassers), std::end(kPassers), program) != std::end(kPassers) ||
           contains(program, "entrypoint");
}

// A separator or an environment word (`PORT=80`): a command word follows.
bool precedes_command_word(std::string_view word) {
    // `PORT=80` precedes a command word, while `--port=80` is an option.
    return is_command_separator(word) || (contains(word, "=") && !word.starts_with('-'));
}

// The index of the first word from `i` on that is no option.
std::size_t past_options(std::span<const std::string_view> words, std::size_t i) {
    while (i < words.size() && words[i].starts_with('-') && !is_command_separator(words[i])) ++i;
    return i;
}

// `i` walks the words, and `end` bounds the current simple command at the next separator. Wrappers
// advance `i` and loop so the program they run is tested next. Example: `exec gosu app nginx`
// skips `exec`, then `gosu` and its user `app`, and finds `nginx`.
bool words_run_server(std::span<const std::string_view> words) {
    std::size_t i = 0;
    const auto skip_options = [&] { i = past_options(words, i); };
    while (i < words.size()) {
        const std::string_view word = words[i];
        if (precedes_command_word(word)) {
            ++i;
            continue;
        }
        const std::string_view program = last_path_component(word);
        if (is_server_program(program) || is_server_name(program)) return true;
        std::size_t end = i + 1;
        while (end < words.size() && !is_command_separator(words[end])) ++end;
        // The arguments are fixed from the first word of the command, before any wrapper moves
        // `i`.
        const std::span<const std::string_view> arguments = words.subspan(i + 1, end - i - 1);
        const auto first_argument = [&]() -> std::string_view {
            for (const std::string_view argument : arguments) {
                if (!argument.starts_with('-')) return argument;
            }
            return {};
        };
        ++i;
        if (passes_to_command(program)) {
            skip_options();
            continue;
        }
        if (program == "gosu" || program == "su-exec") {
            skip_options();
            if (i < end) ++i;  // the user
            continue;
        }
        if (is_shell_program(program)) {
            // `sh -c "..."`, `bash -ec "..."`: the string's words are commands.
            while (i < end && words[i].starts_with('-') && !contains(words[i], "c")) ++i;
            if (i < end && words[i].starts_with('-')) {
                ++i;
                continue;
            }
        } else if (is_python_program(program)) {
            // `python -m http.server` or `python3 -m uvicorn app:api` counts as a server.
            const auto module = std::find(arguments.begin(), arguments.end(), "-m");
            if (module != arguments.end() && module + 1 != arguments.end() && is_server_module(*(module + 1))) {
                return true;
            }
        } else if ((program == "bundle" && first_argument() == "exec") ||
                   ((program == "uv" || program == "poetry" || program == "pipenv" || program == "pdm") &&
                    first_argument() == "run")) {
            while (i < end && words[i] != "exec" && words[i] != "run") ++i;
            ++i;
            continue;
        } else if (program == "java") {
            if (std::find(arguments.begin(), arguments.end(), "-jar") != arguments.end()) return true;
        } else if (program == "flask") {
            if (first_argument() == "run") return true;
        }
        // Only the first two non-option arguments are tested as server names: `node server.js`
        // counts, as does `sh start-server.sh`.
        std::size_t named = 0;
        for (const std::string_view argument : arguments) {
            if (argument.starts_with('-')) continue;
            if (is_server_name(argument)) return true;
            if (++named == 2) break;
        }
        i = end;  // only a separator starts another command
    }
    return false;
}

}  // namespace

// These are the words the server test walks.
std::vector<std::string_view> command_words(const StageCommand& command) {
    std::vector<std::string_view> words;
    if (command.entrypoint) {
        append_server_test_words(*command.entrypoint, words);
        // A shell-form ENTRYPOINT runs through `sh -c` and ignores the CMD.
        if (command.cmd && command.entrypoint->exec_form.is_json()) append_server_test_words(*command.cmd, words);
    } else if (command.cmd) {
        append_server_test_words(*command.cmd, words);
    }
    return words;
}

// Returns the index of the program a command runs after wrappers, or the word count when none is
// found. Example: `env PORT=80 node app.js` gives 2. Unlike the server test, `npx` is itself
// returned, and a shell is stepped over only when the next word starts with `-` and ends with `c`.
std::size_t program_word_index(std::span<const std::string_view> words) {
    std::size_t i = 0;
    const auto skip_options = [&] { i = past_options(words, i); };
    while (i < words.size()) {
        const std::string_view word = words[i];
        if (precedes_command_word(word)) {
            ++i;
            continue;
        }
        const std::string_view program = last_path_component(word);
        if (program == "gosu" || program == "su-exec") {
            ++i;
            skip_options();
            // The user is skipped even when no word follows; the loop then ends and returns the
            // word count.
            ++i;  // the user
        } else if (passes_to_command(program) && program != "npx") {
            ++i;
            skip_options();
        } else if (is_shell_program(program) && i + 1 < words.size() && words[i + 1].starts_with('-') &&
                   words[i + 1].ends_with('c')) {
            i += 2;
        } else {
            return i;
        }
    }
    return words.size();
}

bool runs_server(const StageCommand& command) { return words_run_server(command_words(command)); }

bool final_command_runs_server(const std::vector<Instruction>& instructions) {
    return runs_server(final_stage_command(instructions));
}

bool is_root_user(std::string_view value) {
    // Lower-casing never yields fewer characters, so a user part of more than
    // 16 bytes (over four characters) is neither "root" nor "0": only the head
    // of a long value is read.
    constexpr std::size_t longest = 16;
    // Reading 17 bytes is enough to tell whether the name exceeds 16.
    const std::string_view head = trim_white_space(value).substr(0, longest + 1);
    // The name ends at `:`, so `root:root` and `0:0` count as root.
    const std::string_view name = head.substr(0, head.find(':'));
    // No colon within those 17 bytes leaves a name of more than 16 bytes, rejected without
    // lower-casing.
    if (name.size() > longest) return false;
    const std::string user = to_lower_unicode(name);
    return user == "root" || user == "0";
}

}  // namespace kilnar
