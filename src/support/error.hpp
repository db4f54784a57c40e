#pragma once
// Error values with a chain of causes, and the result type that fallible
// steps return.
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kilnar {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) : message_(std::move(message)) {}
    Error(std::string message, std::vector<std::string> causes)
        : message_(std::move(message)), causes_(std::move(causes)) {}

    // The outermost message.
    const std::string& message() const { return message_; }
    // The causes, outermost first.
    const std::vector<std::string>& causes() const { return causes_; }

    // Wraps this error: `outer` becomes the message and the current message
    // becomes the first cause.
    Error context(std::string outer) const&;
    Error context(std::string outer) &&;

    // Message and causes joined with ": ", as a one-line description.
    std::string chain_text() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::string message_;
    std::vector<std::string> causes_;
};

// The top-level report: "Error: <message>", then, when there are causes, a blank
// line, "Caused by:" and the causes (one indented by four spaces; several
// numbered from 0, right-aligned in five columns). Ends with a line feed.
std::string format_error_report(const Error& error);

// Raised for programming errors (a built-in pattern that does not compile) and
// for resource limits hit while matching; the run driver reports these.
class InternalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const& { return std::get<1>(state_); }
    Error&& error() && { return std::get<1>(std::move(state_)); }

    // Adds context to an error result; a value passes through.
    Result context(std::string outer) && {
        if (ok()) return std::move(*this);
        return std::get<1>(std::move(state_)).context(std::move(outer));
    }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const& { return error_; }
    Error&& error() && { return std::move(error_); }

    Result context(std::string outer) && {
        if (ok()) return std::move(*this);
        return std::move(error_).context(std::move(outer));
    }

private:
    Error error_;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace kilnar
