/*
 * Classifies an instruction's arguments as a JSON exec-form array, an array that fails to parse,
 * or shell form, attaching the P007 message where one applies. Only text starting with '[' is
 * tried, and only for the listed keywords or RUN. A parse failure is reported as invalid JSON,
 * except for a RUN whose bracket is followed by white space, which falls back to shell form.
 */
#include "parser/exec_form.hpp"

#include "parser/json_array.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

bool always_candidate(std::string_view keyword) {
    return keyword == "ADD" || keyword == "CMD" || keyword == "COPY" || keyword == "ENTRYPOINT" || keyword == "SHELL" ||
           keyword == "VOLUME";
}

}  // namespace

ExecFormResult read_exec_form(std::string_view keyword, std::string_view arguments_without_flags) {
    ExecFormResult result;
    bool candidate = false;
    bool run_test_bracket = false;
    if (!arguments_without_flags.empty() && arguments_without_flags.front() == '[') {
        if (always_candidate(keyword)) {
            candidate = true;
        } else if (keyword == "RUN") {
            const std::string_view after = arguments_without_flags.substr(1);
            const std::string_view rest = trim_white_space_start(after);
            // `RUN ["a"]` and `RUN [ ]` are tried as arrays; `RUN [x` stays in shell form.
            candidate = !rest.empty() && (rest.front() == ']' || rest.front() == '"');
            // `RUN [ "$X" = y ]` is a shell test command, not a broken array.
            run_test_bracket = rest.size() != after.size();
        }
    }
    if (candidate) {
        auto parsed = read_json_string_array(arguments_without_flags);
        if (parsed) {
            result.kind = ExecForm::Kind::Json;
            result.json = std::move(parsed).value();
            return result;
        }
        // For a RUN, a failed parse raises a message only when '[' touches the next character. So
        // `RUN ["a"` is reported, while the spaced test form becomes shell.
        if (!run_test_bracket) {
            result.kind = ExecForm::Kind::InvalidJson;
            result.diagnostic = "invalid JSON instruction form: " + parsed.error().message();
            return result;
        }
    }
    result.kind = ExecForm::Kind::Shell;
    // A SHELL starting with '[' has already returned above. This line is reached only for a
    // non-array SHELL, and an empty SHELL gets no message.
    if (keyword == "SHELL" && !arguments_without_flags.empty()) result.diagnostic = "SHELL requires JSON array syntax";
    return result;
}

}  // namespace kilnar
