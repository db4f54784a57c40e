#pragma once
// Styled terminal text (ANSI SGR sequences) and the process-wide colour
// decision, which applies to standard output and standard error alike.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kilnar {

enum class Color : std::uint8_t { None, Red, Green, Yellow, Cyan };

struct Style {
    Color color = Color::None;
    bool bold = false;
    bool dimmed = false;
    bool italic = false;
    bool underline = false;
};

// `text` wrapped in its style's escape sequence and the reset sequence when
// `color` is true; `text` unchanged otherwise.
std::string paint(std::string_view text, Style style, bool color);
// The same with the process-wide decision.
std::string paint(std::string_view text, Style style);

struct ColorEnvironment {
    std::optional<std::string> clicolor_force{};
    std::optional<std::string> no_color{};
    std::optional<std::string> clicolor{};
    bool stdout_is_terminal = false;
};

// CLICOLOR_FORCE set to anything but "0" turns colour on; otherwise a
// non-empty NO_COLOR turns it off, and so does CLICOLOR set to "0";
// otherwise colour follows whether standard output is a terminal.
bool decide_color(const ColorEnvironment& environment);

// The `--color` choice: always and never decide alone, auto leaves the
// decision to the environment.
enum class ColorChoice : std::uint8_t { Auto, Always, Never };
bool decide_color(ColorChoice choice, const ColorEnvironment& environment);

// The process-wide decision, taken from the environment at first use and
// kept for the rest of the process, unless choose_color made it first.
bool color_enabled();
// Makes the process-wide decision from the choice (and for auto, the
// environment).
void choose_color(ColorChoice choice);
// For tests: fix the decision, or with nullopt let the next use decide again.
void set_color_decision(std::optional<bool> decision);

// The markers before user messages on standard error and success notes:
// red bold "x", yellow "!", green bold "✓" (process-wide colour decision).
std::string error_marker();
std::string warning_marker();
std::string success_marker();

// What `visible_controls` does with a line feed: keep it in a text that may
// span lines (a message in the terminal report), or make it visible in one
// that must stay on its line (a warning, a file name in a one-line format),
// so that a text cannot forge the lines after it.
enum class LineFeeds : std::uint8_t { Kept, Visible };

// `text` with control characters (C0 other than tab and line feed, DEL, C1)
// and bytes that are not UTF-8 written as visible \xHH escapes, so that
// texts taken from build files cannot drive the user's terminal.
std::string visible_controls(std::string_view text, LineFeeds line_feeds = LineFeeds::Kept);
// The same, appended to `out`.
void append_visible_controls(std::string& out, std::string_view text, LineFeeds line_feeds = LineFeeds::Kept);

}  // namespace kilnar
