#include "policy/spdx_expression.hpp"

#include <algorithm>
#include <cstdint>

#include "policy/spdx_identifiers.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// 1*(ALPHA / DIGIT / "-" / ".")
bool is_id_string(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return is_ascii_alphanumeric(c) || c == '-' || c == '.'; });
}

bool is_license_ref(std::string_view token) {
    constexpr std::string_view document = "DocumentRef-";
    constexpr std::string_view license = "LicenseRef-";
    // The prefix contains no colon, so a found colon lies after it. The id between them must be
    // non-empty, so "DocumentRef-:LicenseRef-x" fails. The rest must then be a LicenseRef.
    if (token.starts_with(document)) {
        const std::size_t colon = token.find(':');
        if (colon == std::string_view::npos || !is_id_string(token.substr(document.size(), colon - document.size()))) {
            return false;
        }
        token.remove_prefix(colon + 1);
    }
    return token.starts_with(license) && is_id_string(token.substr(license.size()));
}

// A licence with an optional "+", or a reference.
bool is_simple_expression(std::string_view token) {
    if (is_license_ref(token)) return true;
    // Removes one trailing "+", so "GPL-2.0+" is looked up as "GPL-2.0".
    if (token.ends_with('+')) token.remove_suffix(1);
    return is_spdx_license_id(token);
}

class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    // The next token: "(", ")" or a run of other non-blank bytes; empty at the end.
    std::string_view next() {
        while (pos_ < text_.size() && is_ascii_white_space(text_[pos_])) ++pos_;
        // An empty token signals the end; words are never empty, so the loop stops only here.
        if (pos_ == text_.size()) return {};
        const std::size_t start = pos_;
        // Parentheses are one-byte tokens even when attached, so "(MIT)" yields "(", "MIT", ")".
        if (text_[pos_] == '(' || text_[pos_] == ')') return text_.substr(pos_++, 1);
        while (pos_ < text_.size() && !is_ascii_white_space(text_[pos_]) && text_[pos_] != '(' && text_[pos_] != ')') {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// Only acceptance matters, so precedence (WITH over AND over OR) plays no
// part: a state machine over the tokens with a parenthesis depth counter
// accepts exactly the grammar's sentences, without recursion.
bool is_valid_spdx_expression(std::string_view text) {
    enum class State { Operand, AfterLicense, Exception, AfterExpression };
    State state = State::Operand;
    std::uint64_t depth = 0;
    Tokens tokens(text);
    for (std::string_view token = tokens.next(); !token.empty(); token = tokens.next()) {
        // Case-sensitive: "and" is no operator, so it falls through to rejection.
        const bool is_binary_operator = token == "AND" || token == "OR";
        switch (state) {
            case State::Operand:
                // Opening a group keeps the state at Operand, so "((MIT))" nests freely.
                if (token == "(") {
                    ++depth;
                } else if (is_simple_expression(token)) {
                    state = State::AfterLicense;
                } else {
                    return false;
                }
                break;
            case State::Exception:
                if (!is_spdx_exception_id(token)) return false;
                state = State::AfterExpression;
                break;
            case State::AfterLicense:
            case State::AfterExpression:
                if (is_binary_operator) {
                    state = State::Operand;
                } else if (token == "WITH" && state == State::AfterLicense) {
                    state = State::Exception;
                } else if (token == ")" && depth > 0) {
                    --depth;
                    state = State::AfterExpression;
                } else {
                    return false;
                }
                break;
        }
    }
    // The text "" stays in Operand, "MIT AND" ends in Operand, and "(MIT" ends at depth 1; all
    // three fail. "(MIT OR Apache-2.0) AND X" is accepted only if X is a known licence.
    return depth == 0 && (state == State::AfterLicense || state == State::AfterExpression);
}

}  // namespace kilnar
