/*
 * Parses one EXPOSE port word into views of its port and protocol text plus one fault, and
 * separately picks out plain decimal ports above the highest port. read_exposed_port drops any
 * host part, splits the rest at the first slash, then checks the port before the protocol, so only
 * the first fault found is recorded. out_of_range_port compares digit strings instead of parsing
 * them, so it handles numbers of any length.
 */
#include "rules/analysis/exposed_ports.hpp"

#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr std::uint32_t kHighestPort = 65535;

// A decimal number from 0 to 65535: digits only (no sign), leading zeros allowed.
std::optional<std::uint32_t> port_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after every digit, so value never goes past 65535 * 10 + 9 and cannot wrap. For
        // example, "65536" fails at its last digit, while "070" gives 70.
        if (value > kHighestPort) return std::nullopt;
    }
    return value;
}

// A port or a range "LOW-HIGH" with LOW <= HIGH; text after a second "-" is
// not read.
bool is_port_or_range(std::string_view text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) return port_number(text).has_value();
    const std::string_view rest = text.substr(dash + 1);
    const std::optional<std::uint32_t> low = port_number(text.substr(0, dash));
    // Only the text up to a second dash counts as HIGH, so "10-20-x" is accepted as 10-20. "-5"
    // fails because LOW is empty.
    const std::optional<std::uint32_t> high = port_number(rest.substr(0, rest.find('-')));
    return low && high && *low <= *high;
}

}  // namespace

ExposedPort read_exposed_port(std::string_view word) {
    ExposedPort port;
    const std::size_t colon = word.rfind(':');
    if (colon != std::string_view::npos) {
        port.maps_host = true;
        word.remove_prefix(colon + 1);
    }
    const std::size_t slash = word.find('/');
    port.port = word.substr(0, slash);
    if (slash != std::string_view::npos) {
        const std::string_view rest = word.substr(slash + 1);
        // Only the first protocol segment is kept, so "80/tcp/x" yields protocol "tcp".
        port.protocol = rest.substr(0, rest.find('/'));
    }
    // The faults are tested in this order, so a bad port hides a bad protocol. An empty protocol,
    // as in "80/", passes.
    if (port.port.empty()) {
        port.fault = PortFault::NoPort;
    } else if (!is_port_or_range(port.port)) {
        port.fault = PortFault::InvalidPort;
    } else if (!port.protocol.empty() && !ascii_iequals(port.protocol, "tcp") && !ascii_iequals(port.protocol, "udp") &&
               !ascii_iequals(port.protocol, "sctp")) {
        port.fault = PortFault::InvalidProtocol;
    }
    return port;
}

std::optional<std::string_view> out_of_range_port(std::string_view word) {
    std::string_view number = word.substr(0, word.find('/'));
    if (number.starts_with('+')) number.remove_prefix(1);
    if (number.empty()) return std::nullopt;
    for (char c : number) {
        if (!is_ascii_digit(c)) return std::nullopt;
    }
    const std::size_t first_significant = number.find_first_not_of('0');
    // A word made only of zeros, such as "000", has no significant digit and is in range.
    if (first_significant == std::string_view::npos) return std::nullopt;
    number.remove_prefix(first_significant);
    constexpr std::string_view kHighest = "65535";
    // Equal-length digit strings order like the numbers they spell. So "65536" is above, and a
    // shorter string such as "9999" never is.
    const bool above = number.size() > kHighest.size() || (number.size() == kHighest.size() && number > kHighest);
    if (!above) return std::nullopt;
    return number;
}

}  // namespace kilnar
