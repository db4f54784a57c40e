/*
 * Wraps an error in an outer message, flattens the chain into one line, and renders the multi-line
 * top-level report.
 */
#include "support/error.hpp"

#include <fmt/format.h>

namespace kilnar {

// Copies and delegates, so both overloads share one way of shifting messages into causes.
Error Error::context(std::string outer) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(outer));
}

// The old message becomes the first cause and the older causes follow in order, so e.context("b")
// has message "b" and its causes start with e's message; this object is left moved from.
Error Error::context(std::string outer) && {
    std::vector<std::string> causes;
    causes.reserve(causes_.size() + 1);
    causes.push_back(std::move(message_));
    for (auto& cause : causes_) causes.push_back(std::move(cause));
    return Error(std::move(outer), std::move(causes));
}

std::string Error::chain_text() const {
    std::string out = message_;
    for (const auto& cause : causes_) {
        out += ": ";
        out += cause;
    }
    return out;
}

std::string format_error_report(const Error& error) {
    std::string out = fmt::format("Error: {}\n", error.message());
    if (error.causes().empty()) return out;
    out += "\nCaused by:\n";
    if (error.causes().size() == 1) {
        out += fmt::format("    {}\n", error.causes().front());
    } else {
        for (std::size_t i = 0; i < error.causes().size(); ++i) {
            out += fmt::format("{:>5}: {}\n", i, error.causes()[i]);
        }
    }
    return out;
}

}  // namespace kilnar
