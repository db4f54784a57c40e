#pragma once
// How the builder reads one port word of EXPOSE: [[IP:]HOST:]PORT[/PROTOCOL],
// PORT a number from 0 to 65535 or a range of two such numbers, PROTOCOL
// tcp, udp or sctp in any letter case (tcp when absent or empty). Only the
// first two parts of a range and the first protocol after a "/" are read, as
// the builder does; the IP address and host port are not judged, as the
// builder only warns that it ignores them.
//
// Typical use:
//   const ExposedPort port = read_exposed_port(word.value);
//   if (port.fault == PortFault::InvalidProtocol) report(port.protocol);
#include <cstdint>
#include <optional>
#include <string_view>

namespace kilnar {

enum class PortFault : std::uint8_t {
    None,
    NoPort,           // nothing before the "/" ("/tcp", "", "80:")
    InvalidPort,      // not a number or range of numbers up to 65535
    InvalidProtocol,  // neither tcp, udp nor sctp
};

struct ExposedPort {
    std::string_view port;      // the text before the first "/", after the last ":"
    std::string_view protocol;  // as written; empty when absent
    bool maps_host = false;     // an IP address or host port comes first (a ":")
    PortFault fault = PortFault::None;
};

// Views of `word`, which is the word's unquoted value.
ExposedPort read_exposed_port(std::string_view word);

// The digits of a port number above 65535, without a leading "+" and leading
// zeros; none for an acceptable port or a word that is not a plain decimal
// number (ranges, variables, negative numbers). Numbers of any length count,
// not only those that fit 32 bits.
std::optional<std::string_view> out_of_range_port(std::string_view word);

}  // namespace kilnar
