// Downloader option and container command checks: curl without --fail, wget
// without a progress option, both downloaders in one file, and commands that
// assume a full interactive machine.
#include <algorithm>
#include <array>

#include "fast/fast_path.hpp"
#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/download_scan.hpp"
#include "rules/analysis/fix_edits.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/invocation_bodies.hpp"
#include "rules/analysis/invocation_screen.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf035 = catalogue_row("DF035");
constexpr const Rule& kDf056 = catalogue_row("DF056");
constexpr const Rule& kDf058 = catalogue_row("DF058");
constexpr const Rule& kDf060 = catalogue_row("DF060");

const ShellCommand& curl_command() {
    static const ShellCommand curl("curl");
    return curl;
}

const ShellCommand& wget_command() {
    static const ShellCommand wget("wget");
    return wget;
}

// Fast path kept (with the two option tests below): the plain forms make a corpus run cost 4% more.
// Each scheme ends in "://": one search for it, then a look before each.
bool has_url_scheme(std::string_view text) {
    for (std::size_t at = find_screened(text, "://"); at != std::string_view::npos;
         at = find_screened(text, "://", at + 1)) {
        const std::string_view before = text.substr(0, at);
        if (before.ends_with("http") || before.ends_with("https") || before.ends_with("ftp")) return true;
    }
    return false;
}

// A single-dash option cluster holding `letter` (`-sSLf` for "f", `-qO-`
// for "q"), whatever command it belongs to.
bool is_option_cluster_with(std::string_view word, char letter) {
    return word.size() > 1 && word[0] == '-' && word[1] != '-' && word.find(letter) != std::string_view::npos;
}

// Each fail option text holds "-f" ("-fsSL" holds "-fsS"): one search for
// it, then a look around each. The words are looked at only around the
// letter: most of a long RUN is not cut into words.
bool curl_has_fail_option(std::string_view arguments) {
    for (std::size_t at = find_screened(arguments, "-f"); at != std::string_view::npos;
         at = find_screened(arguments, "-f", at + 1)) {
        const std::string_view rest = arguments.substr(at);
        if (rest.starts_with("-fsS") || rest.starts_with("-fL") || rest.starts_with("-fs ")) return true;
        if (at > 0 && arguments.substr(at - 1).starts_with("--fail")) return true;
    }
    return any_word_holding(arguments, "f", [](std::string_view word) { return is_option_cluster_with(word, 'f'); });
}

// "-q" counts only as a short option of its own word: inside a longer word
// (`dpkg-architecture --query`) it says nothing about wget. "--quiet" holds
// "q" and no white space, so it lies in a word that holds "q"; "-nv" and
// "--no-verbose" both hold "-n": two passes over the words, not four.
bool wget_has_progress_option(std::string_view arguments) {
    if (find_screened(arguments, "--progress") != std::string_view::npos) return true;
    return any_word_holding(
               arguments, "q",
               [](std::string_view word) { return is_option_cluster_with(word, 'q') || contains(word, "--quiet"); }) ||
           any_word_holding(arguments, "-n",
                            [](std::string_view word) { return word == "-nv" || word == "--no-verbose"; });
}

// The plain forms: every option text searched alone, every word cut.
bool has_url_scheme_by_searches(std::string_view text) {
    return contains(text, "http://") || contains(text, "https://") || contains(text, "ftp://");
}

bool any_word_is(std::string_view text, bool (*is_match)(std::string_view)) {
    const std::vector<std::string_view> words = split_white_space(text);
    return std::any_of(words.begin(), words.end(), is_match);
}

bool curl_has_fail_option_by_words(std::string_view arguments) {
    for (const std::string_view option : {"--fail", "-fsSL", "-fsS", "-fL", "-fs "}) {
        if (contains(arguments, option)) return true;
    }
    return any_word_is(arguments, [](std::string_view word) { return is_option_cluster_with(word, 'f'); });
}

bool wget_has_progress_option_by_words(std::string_view arguments) {
    if (contains(arguments, "--progress") || contains(arguments, "--quiet")) return true;
    return any_word_is(arguments, [](std::string_view word) {
        return is_option_cluster_with(word, 'q') || word == "-nv" || word == "--no-verbose";
    });
}

const FastPathPair kDownloaderOptionTestsPair(
    "DownloaderOptionTests", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"curl ",  "wget ",        "http://", "https://", "ftp://", "htt", "://",
                                        "--fail", "-fsSL",        "-fsS",    "-fL",      "-fs ",   "-f",  "f",
                                        "-sSLf",  "--progress",   "--quiet", "-q",       "-qO-",   "q",   "-nv",
                                        "-n",     "--no-verbose", "-",       " ",        "\u3000", "x"};
    },
    [](std::string_view text) {
        return std::vector<bool>{has_url_scheme(text), curl_has_fail_option(text), wget_has_progress_option(text)};
    },
    [](std::string_view text) {
        return std::vector<bool>{has_url_scheme_by_searches(text), curl_has_fail_option_by_words(text),
                                 wget_has_progress_option_by_words(text)};
    });

// DF035: a download that curl lets succeed on an HTTP error.
std::optional<Finding> check_curl_fail(const Instruction& run, std::string_view source) {
    static constexpr std::string_view kMessage =
        "curl without --fail \u2014 HTTP errors won't cause the RUN step to fail";
    static constexpr std::string_view kGribe =
        "curl without --fail means a 404 or 500 response silently succeeds. Your build will happily continue after "
        "downloading an error page and treating it as a binary. Add --fail and save yourself a 2am debugging "
        "session.";
    // Invoking curl needs the name in the script: the cheapest test comes first.
    if (!run_script_holds(run, "curl")) return std::nullopt;
    if (!has_url_scheme(run.arguments) || curl_has_fail_option(run.arguments)) return std::nullopt;
    // A download that is executed is the remote-script check's concern.
    if (!script_invokes_command(RunScriptView(run).text(), curl_command()) || run_downloads_and_executes(run)) {
        return std::nullopt;
    }
    return kDf035.finding(command_invocation_span(source, run, curl_command()), kMessage, kGribe);
}

// Whether the script installs GNU Wget with apk (`apk add --no-cache wget`,
// a version constraint allowed: `wget=1.21`, `'wget>=1.21'`), which
// replaces BusyBox's wget.
bool installs_gnu_wget(std::string_view script) {
    if (!contains(script, "apk")) return false;
    const auto names_wget = [](std::string_view word) {
        const std::string_view package = trim_quotes(word);
        return package.starts_with("wget") && (package.size() == 4 || contains("=~<>", package.substr(4, 1)));
    };
    const std::vector<std::string_view> adds = apk_add_arguments(script);
    return std::any_of(adds.begin(), adds.end(), [&](std::string_view arguments) {
        const std::vector<std::string_view> words = split_white_space(arguments);
        return std::any_of(words.begin(), words.end(), names_wget);
    });
}

// DF056: wget drawing its progress bar into the build log.
std::optional<Finding> check_wget_progress(const Instruction& run, std::string_view source) {
    static constexpr std::string_view kMessage =
        "wget without --progress flag produces verbose progress output in build logs";
    static constexpr std::string_view kGribe =
        "wget without --progress=dot:giga will spam your build logs with a progress bar that looks great locally and "
        "fills 50MB of CI log storage. Use --progress=dot:giga or -q to stay quiet.";
    if (!run_script_holds(run, "wget")) return std::nullopt;
    if (!has_url_scheme(run.arguments) || wget_has_progress_option(run.arguments)) return std::nullopt;
    if (!script_invokes_command(RunScriptView(run).text(), wget_command()) || run_downloads_and_executes(run)) {
        return std::nullopt;
    }
    const Span span = command_invocation_span(source, run, wget_command());
    Finding finding = kDf056.finding(span, kMessage, kGribe);
    // Located at the wget word: the option follows it. Only the log changes.
    if (span != run.span && span_text(source, span) == "wget") {
        finding = std::move(finding).with_fix(
            safe_fix("Add --progress=dot:giga", {insertion(span.end_offset, " --progress=dot:giga")}));
    }
    return finding;
}

// DF060: the exemptions look at the whole script, not at the invocation.
bool configures_units(std::string_view script) {
    static const Regex unit_configuration(R"(\bsystemctl\s+(?:--[^\s]+\s+)*(?:enable|disable|mask|unmask|preset)\b)");
    return unit_configuration.is_match(script);
}

bool initialises_database(std::string_view script) {
    static const Regex server_start(R"(\bservice\s+(?:postgres|postgresql|mysql|mariadb)\s+start\b)");
    static const Regex database_client(R"(\b(?:psql|mysql|mariadb|createdb)\b)");
    return server_start.is_match(script) && database_client.is_match(script);
}

// The commands that make little sense inside a container.
const std::array<ShellCommand, 15>& interactive_commands() {
    static const std::array<ShellCommand, 15> kCommands = {
        ShellCommand("ssh"),      ShellCommand("vim"),      ShellCommand("nano"),    ShellCommand("emacs"),
        ShellCommand("shutdown"), ShellCommand("reboot"),   ShellCommand("service"), ShellCommand("systemctl"),
        ShellCommand("ifconfig"), ShellCommand("iwconfig"), ShellCommand("free"),    ShellCommand("top"),
        ShellCommand("htop"),     ShellCommand("mount"),    ShellCommand("umount"),
    };
    return kCommands;
}

const SharedScreenTable kSharedInteractiveCommands([] { return InvocationScreen::names_of(interactive_commands()); });

std::optional<Finding> check_interactive_command(const Instruction& run, std::string_view source) {
    const auto& commands = interactive_commands();
    static const InvocationScreen kScreen = InvocationScreen::of(commands);
    // One pass over the RUN's script, shared with the other checks that
    // screen it for command names. Most RUNs invoke none of the commands,
    // and their script is never put together.
    const RunScriptView script_view(run);
    const InvocationScreen::Bits maybe = kScreen.candidates_in_run(run, script_view.text());
    if (maybe.none()) return std::nullopt;
    const std::string_view script = script_view.text();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const ShellCommand& command = commands[i];
        if (!maybe[i] || !script_invokes_command(script, command)) continue;
        if (command.name() == "systemctl" && configures_units(script)) continue;
        if (command.name() == "service" && initialises_database(script)) continue;
        return kDf060.finding(
            command_invocation_span(source, run, command),
            "Command '" + command.name() + "' makes little sense inside a container",
            "`" + command.name() +
                "` in a Dockerfile: you're running a command that assumes a full interactive OS environment inside a "
                "container. It doesn't apply here. Containers are not VMs.");
    }
    return std::nullopt;
}

using RunCheck = std::optional<Finding> (*)(const Instruction&, std::string_view);

std::vector<Finding> check_each_run(const std::vector<Instruction>& instructions, std::string_view source,
                                    RunCheck check) {
    std::vector<Finding> findings;
    for (const Instruction* run : instructions_with_keyword(instructions, "RUN")) {
        if (auto finding = check(*run, source)) findings.push_back(std::move(*finding));
    }
    return findings;
}

}  // namespace

// DF035: a curl download that succeeds on an HTTP error (no --fail).
std::vector<Finding> check_df035(const std::vector<Instruction>& instructions, std::string_view source) {
    return check_each_run(instructions, source, check_curl_fail);
}

// DF056: a wget download without a progress option that keeps the build log
// short. BusyBox's wget (the one of an Alpine or BusyBox stage) has no
// progress option and prints a few lines: only GNU Wget is reported, which
// such a stage has once it installs it.
std::vector<Finding> check_df056(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    StageWalk<bool> busybox_wget;  // per stage: wget is BusyBox's
    FromExpansion from_words(instructions);
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            if (const auto from = from_words.parse(instruction.arguments)) {
                const bool* inherited = busybox_wget.stage_named(from->image);
                busybox_wget.start_stage(inherited ? *inherited : is_alpine_based_image(from->image), from->alias);
            }
        } else if (instruction.keyword == "RUN" && run_script_holds(instruction, "wget")) {
            if (busybox_wget.state() && installs_gnu_wget(RunScriptView(instruction).text())) {
                busybox_wget.state() = false;
            }
            if (!busybox_wget.state()) {
                if (auto finding = check_wget_progress(instruction, source)) findings.push_back(std::move(*finding));
            }
        }
        busybox_wget.record();
    }
    return findings;
}

// DF058: a file that runs both wget and curl: one finding for the file.
std::vector<Finding> check_df058(const std::vector<Instruction>& instructions, std::string_view) {
    bool uses_wget = false;
    bool uses_curl = false;
    for (const Instruction* run : instructions_with_keyword(instructions, "RUN")) {
        // An invocation needs the name in the script, which most RUNs lack:
        // the script is put together only for one that holds it.
        const bool may_use_wget = !uses_wget && run_script_holds(*run, "wget");
        const bool may_use_curl = !uses_curl && run_script_holds(*run, "curl");
        if (!may_use_wget && !may_use_curl) continue;
        const RunScriptView script(*run);
        uses_wget = uses_wget || (may_use_wget && script_invokes_command(script.text(), wget_command()));
        uses_curl = uses_curl || (may_use_curl && script_invokes_command(script.text(), curl_command()));
        if (uses_wget && uses_curl) {
            return {kDf058.finding_for_file(
                "Both wget and curl are used \u2014 pick one and use it consistently",
                "You're using both wget and curl in the same Dockerfile. They do the same thing. Pick one. Commit to "
                "it. Your image doesn't need two download tools any more than it needs two fire extinguishers.")};
        }
    }
    return {};
}

// DF060: a command that assumes an interactive machine (editors, ssh, service managers, mounts).
std::vector<Finding> check_df060(const std::vector<Instruction>& instructions, std::string_view source) {
    return check_each_run(instructions, source, check_interactive_command);
}

}  // namespace kilnar
