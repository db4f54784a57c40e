/*
 * Checks read_exposed_port, which splits one EXPOSE word into an optional host part, a port or
 * port range, and a protocol, and reports a PortFault when one of them is malformed. The table
 * fixes which spellings pass and whether a host part is seen. The second test checks that port and
 * protocol are views of the word.
 */
#include "rules/analysis/exposed_ports.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

// One word with its expected fault. maps_host defaults to false, so only the cases with a host
// part set it.
struct Case {
    std::string_view word;
    PortFault fault;
    bool maps_host = false;
};

TEST(ExposedPorts, ReadsPortsRangesAndProtocolsAsTheBuilderDoes) {
    const Case cases[] = {
        {"80", PortFault::None},
        {"0", PortFault::None},
        {"65535", PortFault::None},
        {"00080", PortFault::None},
        {"80/udp", PortFault::None},
        {"80/SCTP", PortFault::None},   // the protocol is compared in lower case
        {"80/", PortFault::None},       // an empty protocol is tcp
        {"80/tcp/x", PortFault::None},  // only the first protocol is read
        {"8000-8010", PortFault::None},
        {"80-80", PortFault::None},
        {"80-90-x", PortFault::None},  // nor more than the range's two numbers
        {"80:80", PortFault::None, true},
        {"127.0.0.1:80:80/udp", PortFault::None, true},
        {"[::1]:80:80", PortFault::None, true},
        {"x:80", PortFault::None, true},  // the host part is not judged
        {"", PortFault::NoPort},
        {"/tcp", PortFault::NoPort},
        {"80:", PortFault::NoPort, true},
        {"abc", PortFault::InvalidPort},
        {"+80", PortFault::InvalidPort},  // no sign
        {"65536", PortFault::InvalidPort},
        {"80-", PortFault::InvalidPort},
        {"-80", PortFault::InvalidPort},
        {"90-80", PortFault::InvalidPort},
        {"80-70000", PortFault::InvalidPort},
        {"80/sctpx", PortFault::InvalidProtocol},
        {"80:80/icmp", PortFault::InvalidProtocol, true},
    };
    for (const Case& c : cases) {
        const ExposedPort port = read_exposed_port(c.word);
        EXPECT_EQ(port.fault, c.fault) << c.word;
        EXPECT_EQ(port.maps_host, c.maps_host) << c.word;
    }
}

// The port is the last colon-separated part. The protocol keeps its case and stops at the next
// slash, and a word with no slash gives an empty protocol.
TEST(ExposedPorts, PortAndProtocolAreViewsOfTheWord) {
    const ExposedPort port = read_exposed_port("127.0.0.1:8080:80/UDP/x");
    EXPECT_EQ(port.port, "80");
    EXPECT_EQ(port.protocol, "UDP");
    EXPECT_EQ(read_exposed_port("80").protocol, "");
}

}  // namespace
}  // namespace kilnar
