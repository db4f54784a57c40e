/*
 * Builds styled terminal text, keeps one colour decision for the whole process, and escapes
 * control characters and invalid UTF-8 for display. The two-argument paint asks color_enabled,
 * which reads the environment lazily on first use unless choose_color or set_color_decision stored
 * a decision first. append_visible_controls screens sixteen bytes at a time and decodes only at
 * special bytes. visible_controls_by_characters decodes every character in turn, and
 * kVisibleControlsPair pairs the two forms under an equality contract over sample texts.
 */
#include "output/style.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "fast/byte_screen.hpp"
#include "fast/fast_path.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// A function-local static, built on first call; an empty optional means no decision has been made
// yet.
std::optional<bool>& color_decision() {
    static std::optional<bool> decision;
    return decision;
}

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// SGR foreground numbers. None gives an empty code, which paint never adds because it checks for
// Color::None before calling.
std::string_view color_code(Color color) {
    switch (color) {
        case Color::Red: return "31";
        case Color::Green: return "32";
        case Color::Yellow: return "33";
        case Color::Cyan: return "36";
        case Color::None: break;
    }
    return "";
}

// Works on decoded code points, so C1 means U+0080 to U+009F, not single bytes. Line feed is left
// out here so that each caller can decide whether to keep it.
bool is_control(char32_t c) { return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7f && c <= 0x9f); }

}  // namespace

std::string paint(std::string_view text, Style style, bool color) {
    if (!color) return std::string(text);
    // Codes are joined with ';' in a fixed order: bold, dimmed, italic, underline, then colour.
    // For example, bold red gives "\x1b[1;31m", the text, then "\x1b[0m". A style with nothing set
    // returns the text bare, without an empty escape.
    std::string codes;
    const auto add = [&codes](std::string_view code) {
        if (!codes.empty()) codes += ';';
        codes += code;
    };
    if (style.bold) add("1");
    if (style.dimmed) add("2");
    if (style.italic) add("3");
    if (style.underline) add("4");
    if (style.color != Color::None) add(color_code(style.color));
    if (codes.empty()) return std::string(text);
    return fmt::format("\x1b[{}m{}\x1b[0m", codes, text);
}

std::string paint(std::string_view text, Style style) { return paint(text, style, color_enabled()); }

bool decide_color(const ColorEnvironment& environment) {
    // The checks run in order of precedence. CLICOLOR_FORCE="1" wins even with NO_COLOR set and no
    // terminal. An empty NO_COLOR is ignored. CLICOLOR="1" never forces colour; it only avoids
    // turning it off.
    if (environment.clicolor_force && *environment.clicolor_force != "0") return true;
    if (environment.no_color && !environment.no_color->empty()) return false;
    if (environment.clicolor && *environment.clicolor == "0") return false;
    return environment.stdout_is_terminal;
}

bool decide_color(ColorChoice choice, const ColorEnvironment& environment) {
    switch (choice) {
        case ColorChoice::Always: return true;
        case ColorChoice::Never: return false;
        case ColorChoice::Auto: break;
    }
    return decide_color(environment);
}

namespace {

// Only standard output is tested for a terminal, though the decision also applies to standard
// error.
ColorEnvironment process_color_environment() {
    return {.clicolor_force = environment_value("CLICOLOR_FORCE"),
            .no_color = environment_value("NO_COLOR"),
            .clicolor = environment_value("CLICOLOR"),
            .stdout_is_terminal = isatty(fileno(stdout)) == 1};
}

}  // namespace

bool color_enabled() {
    std::optional<bool>& decision = color_decision();
    // The result is cached. Later changes to the environment or to stdout are not seen until
    // set_color_decision(nullopt) clears it.
    if (!decision) decision = decide_color(process_color_environment());
    return *decision;
}

void choose_color(ColorChoice choice) {
    // The environment is read only when the choice leaves it the decision.
    color_decision() =
        decide_color(choice, choice == ColorChoice::Auto ? process_color_environment() : ColorEnvironment{});
}

void set_color_decision(std::optional<bool> decision) { color_decision() = decision; }

std::string error_marker() { return paint("x", {.color = Color::Red, .bold = true}); }
std::string warning_marker() { return paint("!", {.color = Color::Yellow}); }
std::string success_marker() { return paint("\u2713", {.color = Color::Green, .bold = true}); }

void append_visible_controls(std::string& out, std::string_view text, LineFeeds line_feeds) {
    // Most texts are plain: sixteen bytes are screened at a time, and the runs
    // between special bytes are copied whole. Read as signed, the bytes above
    // ASCII are below the space too, so one comparison picks them and every
    // control but DEL.
    const auto screen = [](const Bytes16& block) { return ((SignedBytes16)block < ' ') | (block == 0x7f); };
    const bool keep_line_feeds = line_feeds == LineFeeds::Kept;
    // The exact test behind the screen. It flags non-printable ASCII other than tab, line feed
    // when it is kept, and every byte 0x80 or above. Those bytes must be decoded to tell C1
    // controls and invalid bytes from ordinary non-ASCII characters.
    const auto is_special = [keep_line_feeds](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return !((byte >= 0x20 && byte < 0x7f) || c == '\t' || (c == '\n' && keep_line_feeds));
    };
    std::size_t done = 0;
    while (true) {
        // Returns text.size() when no special byte remains, so the last plain run is copied and
        // the loop ends.
        const std::size_t special = find_screened_byte(text, done, text.size(), screen, is_special);
        out.append(text.substr(done, special - done));
        if (special == text.size()) return;
        const DecodedChar decoded = decode_utf8(text, special);
        // A lone byte decoded as U+FFFD is invalid UTF-8 and is escaped as that byte, so 0xFF
        // becomes "\xff". A real U+FFFD in the text has length 3 and is copied.
        const bool invalid = decoded.code_point == 0xFFFD && decoded.length == 1;
        if (invalid) {
            fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(text[special]));
        } else if (is_control(decoded.code_point) || decoded.code_point == '\n') {  // a line feed only when visible
            // Escaped by code point, not by bytes, so the two-byte U+0085 becomes the single
            // "\x85".
            fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<std::uint32_t>(decoded.code_point));
        } else {
            // Valid characters that are not controls, such as U+00A0 and U+2028, are copied with
            // all their bytes.
            out.append(text.substr(special, decoded.length));
        }
        done = special + decoded.length;
    }
}

std::string visible_controls(std::string_view text, LineFeeds line_feeds) {
    std::string out;
    // Escaping only lengthens the text, so the input size is a lower bound on the output size.
    out.reserve(text.size());
    append_visible_controls(out, text, line_feeds);
    return out;
}

namespace {

// The plain form of visible_controls: each character decoded in turn.
std::string visible_controls_by_characters(std::string_view text, LineFeeds line_feeds) {
    std::string out;
    for (std::size_t p = 0; p < text.size();) {
        const DecodedChar decoded = decode_utf8(text, p);
        if (decoded.code_point == 0xFFFD && decoded.length == 1) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[p]));
        } else if (is_control(decoded.code_point) || (decoded.code_point == '\n' && line_feeds == LineFeeds::Visible)) {
            out += fmt::format("\\x{:02x}", static_cast<std::uint32_t>(decoded.code_point));
        } else {
            out.append(text.substr(p, decoded.length));
        }
        p += decoded.length;
    }
    return out;
}

const FastPathPair kVisibleControlsPair(
    "VisibleControls", FastPathContract::kEqual,
    [] {
        // The samples cover plain text, C0, ESC, DEL, both ends of C1, characters just past C1,
        // truncated and invalid UTF-8, and a real U+FFFD. Each is checked with line feeds both
        // kept and made visible.
        return std::vector<std::string>{"plain text of a line",
                                        "\x01",
                                        "\x1b[31m",
                                        "\x7f",
                                        "\u0085",
                                        "\u009F",
                                        "\u00A0",
                                        "\u2028",
                                        "\xC2",
                                        "\xE2\x80",
                                        "\xFF",
                                        "\uFFFD"};
    },
    [](std::string_view text) {
        return std::vector<std::string>{visible_controls(text, LineFeeds::Kept),
                                        visible_controls(text, LineFeeds::Visible)};
    },
    [](std::string_view text) {
        return std::vector<std::string>{visible_controls_by_characters(text, LineFeeds::Kept),
                                        visible_controls_by_characters(text, LineFeeds::Visible)};
    });

}  // namespace

}  // namespace kilnar
