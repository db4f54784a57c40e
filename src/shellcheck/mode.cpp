/*
 * Parses the configured ShellCheck mode: absent text is Off, and off, auto or required match in
 * any ASCII case.
 */
#include "shellcheck/mode.hpp"

#include <fmt/format.h>

#include "support/text.hpp"

namespace kilnar {

Error shellcheck_mode_error(std::string_view text) {
    return Error(fmt::format("Unknown ShellCheck mode '{}'; expected off, auto, or required", text));
}

Result<ShellcheckMode> parse_shellcheck_mode(const std::optional<std::string>& text) {
    if (!text) return ShellcheckMode::Off;
    const std::string lower = ascii_lower(*text);
    if (lower == "off") return ShellcheckMode::Off;
    if (lower == "auto") return ShellcheckMode::Auto;
    if (lower == "required") return ShellcheckMode::Required;
    // The message quotes the lower-cased text: "Never" is reported as 'never'.
    return shellcheck_mode_error(lower);
}

}  // namespace kilnar
