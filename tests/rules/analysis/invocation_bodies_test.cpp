#include "rules/analysis/invocation_bodies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/regex.hpp"

namespace kilnar {
namespace {

struct Found {
    std::size_t start;  // of the body, in the script
    std::string body;

    friend bool operator==(const Found&, const Found&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Found& f) { return out << f.start << ":" << f.body; }
};

std::vector<Found> scanned(std::string_view script, const Regex& pattern) {
    std::vector<Found> found;
    for_each_invocation_body(script, pattern, [&](std::string_view body) {
        found.push_back({static_cast<std::size_t>(body.data() - script.data()), std::string(body)});
        return false;
    });
    return found;
}

const Regex& apt_pattern() {
    static const Regex pattern(R"((?i)\b(?:apt-get|apt)\b(?P<body>[^;&|\n]*))");
    return pattern;
}

TEST(InvocationBodies, BodiesRunToTheEndOfTheCommand) {
    const std::string script = "apt-get update && APT install -y x\nsudo Apt-Get-x y; xapt z | apt";
    // "apt-get" is tried first and ends at the "-" after it; "xapt" has no
    // word boundary before it; the last body is empty.
    EXPECT_EQ(scanned(script, apt_pattern()),
              (std::vector<Found>{{7, " update "}, {21, " install -y x"}, {47, "-x y"}, {65, ""}}));
    // A yes from the visitor ends the walk.
    int visits = 0;
    EXPECT_TRUE(for_each_invocation_body(script, apt_pattern(), [&](std::string_view) { return ++visits == 2; }));
    EXPECT_EQ(visits, 2);
}

}  // namespace
}  // namespace kilnar
